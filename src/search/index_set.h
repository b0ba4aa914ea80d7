#pragma once

#include "search/search_index.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The index of one disc as several SearchIndex files in a folder of its own, so that as many
// writers fill it at once: a book lives in the file of its record modulo their number, which the
// folder records ("shards") when the set is made and every later opening keeps. The folder's
// "lock" goes to the first copy of the program, which writes every file; any other copy only
// searches. A damaged file is set aside and rebuilt alone, its books indexed again.
class IndexSet {
 public:
  struct Options {
    SearchIndex::Options files;  // write: whether to try for the set's lock
    unsigned shards = 0;         // for a set made anew; 0: one per two cores, 2 to 8
  };

  explicit IndexSet(std::filesystem::path folder);
  IndexSet(std::filesystem::path folder, Options options);
  ~IndexSet();
  IndexSet(const IndexSet&) = delete;
  IndexSet& operator=(const IndexSet&) = delete;

  // Every file opened (a set that another copy makes may have none yet).
  bool usable() const;
  bool isWriter() const;
  const std::filesystem::path& path() const { return m_folder; }
  // UTF-8, one text for the whole set; empty when all is well.
  const std::string& message() const { return m_message; }
  // Whether a file of the set was damaged, set aside and made anew.
  bool rebuiltDamaged() const { return m_rebuiltDamaged; }

  std::size_t shardCount() const { return m_shards.size(); }
  std::size_t shardOf(std::int32_t record) const;
  SearchIndex& shard(std::size_t i) { return *m_shards[i]; }
  const SearchIndex& shard(std::size_t i) const { return *m_shards[i]; }
  // The shard file's path, whether it opened or not.
  static std::filesystem::path ShardPath(const std::filesystem::path& folder, std::size_t i);

  // As SearchIndex's, over every file.
  std::vector<IndexedBook> booksToIndex(const std::vector<IndexedBook>& books) const;
  std::size_t indexedCount() const;
  std::size_t failedCount() const;
  QueryResult search(std::string_view ansiQuery, bool exactForm, std::size_t limit = 1000) const;
  std::vector<HitPlace> hitPlaces(std::string_view ansiQuery, bool exactForm, std::int32_t record) const;
  std::string readIn(std::int32_t record) const;

 private:
  std::filesystem::path m_folder;
  Options m_options;
  int m_lockFd = -1;
  bool m_rebuiltDamaged = false;
  std::string m_message;
  std::vector<std::unique_ptr<SearchIndex>> m_shards;
};

// A set opened to search only, as the copy that writes it goes on.
std::unique_ptr<IndexSet> OpenToSearch(const std::filesystem::path& folder);

// A query over several index files at once (shards, discs), each file passed over once on a thread
// of its own and every book ranked as one index of them all would rank it: best first, at most
// limit. FoundBook::index tells which of the indexes given holds the book.
QueryResult SearchFilesTogether(const std::vector<const SearchIndex*>& indexes, std::string_view ansiQuery,
                                bool exactForm, std::vector<FoundBook>& found, std::size_t limit = 1000);
// The same over every file of the sets: FoundBook::index tells the set.
QueryResult SearchTogether(const std::vector<const IndexSet*>& sets, std::string_view ansiQuery, bool exactForm,
                           std::vector<FoundBook>& found, std::size_t limit = 1000);

// The expression with every phrase of it kept, in its order, and every operator between them OR:
// it matches each book that holds any phrase, for the rows holding each in a file where no book
// matches the whole expression. Empty when that is the expression itself.
std::string EveryPhraseOf(std::string_view expression);
