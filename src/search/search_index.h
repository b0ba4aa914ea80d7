#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TokenStream;

// One book as the catalogue and its disc give it: the index keeps it while the archive keeps
// its path, size and time.
struct IndexedBook {
  std::int32_t record = 0;
  std::string archive;
  std::int64_t size = 0;
  std::int64_t time = 0;
  // The code page its text is read in, as the reader chose it ("866", "KOI8-R", ...); empty for
  // the one the check finds. A book read in another page since is indexed again.
  std::string codePage;
  // The code page its text was read in when it was indexed, whoever chose it (the reader or the
  // check); empty when not known. Snippets read the book in it again without a check.
  std::string readIn;
};

struct SearchHit {
  std::int32_t record = 0;
  double score = 0;  // bm25: lower is better
  int hits = 0;
};

// A hit in a book's text: the index's position of its first word and how many words it spans.
struct HitPlace {
  std::int32_t position = 0;
  std::int32_t words = 1;
};

struct QueryResult {
  bool valid = true;
  bool invalidQuery = false;  // the query's fault, not the index's
  std::string error;          // UTF-8, for the reader
  std::vector<SearchHit> hits;
};

// One pass of a query over one index file, all that bm25 needs to score its books on the scale of
// several files searched together (a disc's shards, both discs): bm25 of files apart is not of one
// scale, a word rare in one and common in another weighing differently in each.
struct QueryFigures {
  QueryResult outcome;            // valid, or the error; no hits
  std::int64_t rows = 0;          // of the file, books indexed again and dropped ones included
  std::int64_t tokens = 0;
  std::vector<std::int64_t> phraseRows;  // rows holding each phrase; empty when no book matched
  std::size_t phrases = 0;        // 0 when no book matched
  std::vector<std::int32_t> records;     // the books that match
  std::vector<std::int32_t> lengths;     // their tokens
  std::vector<std::int32_t> hits;        // each phrase's hits, book after book
};

enum class WriteStatus { Ok, NotWriter, DiskFull, Damaged, Failed };

// The full-text index of one disc in one SQLite file: FTS5 with detail=full and no copy of the
// texts, and the table of books it holds. Every copy of the program may search it; only the one
// holding "<file>.lock" writes, in large transactions. A file that is damaged (or no index of
// ours) is set aside as "<file>.damaged" and an empty index takes its place; so is one whose
// damage showed while it was in use, at the next start. An index in an earlier layout is made
// again. A file that cannot be opened for another reason (a full disk) is left as it is.
class SearchIndex;

struct FoundBook {
  SearchHit hit;
  std::size_t index = 0;  // which of the indexes searched
};

// Scores the books of passes over several files by bm25 over the sum of their figures, as one
// file of all their books would: best first, at most limit. FoundBook::index is the pass's.
std::vector<FoundBook> RankTogether(const std::vector<QueryFigures>& passes, std::size_t limit);

class SearchIndex {
 public:
  struct Options {
    std::string vfs;  // empty: SQLite's own
    bool exactForms = true;
    bool write = true;  // whether to try for the lock; without it, only search
  };
  // RebuiltOutdated: the file held an index of an earlier layout, made again without a message.
  enum class Opening { Opened, Created, RebuiltDamaged, RebuiltOutdated, Failed };

  explicit SearchIndex(std::string path);
  SearchIndex(std::string path, Options options);
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  Opening opening() const { return m_opening; }
  bool usable() const;
  // Whether this copy writes the index; another copy holding the lock leaves it to that one.
  bool isWriter() const;
  const std::string& path() const { return m_path; }
  const std::string& message() const { return m_message; }  // UTF-8, empty when all is well

  // The books of the list that the index lacks or holds in another version, in the list's order.
  std::vector<IndexedBook> booksToIndex(const std::vector<IndexedBook>& books) const;
  std::size_t indexedCount() const;
  std::size_t failedCount() const;

  // The query is in code page 1251: words in any form, "phrases", NEAR(...), prefix*, AND, OR,
  // NOT. With exactForm the words match only in the form typed. Hits come best first, ranked by
  // the index's own bm25.
  QueryResult search(std::string_view ansiQuery, bool exactForm, std::size_t limit = 1000) const;
  // One pass of an FTS5 expression (Fts5QueryOf's): every matching book's figures. phraseRowsOnly
  // asks only for the rows holding each phrase, from any one row the expression matches.
  QueryFigures figures(const std::string& expression, bool phraseRowsOnly = false) const;
  // Where the query's hits lie in one book, in the order of the text.
  std::vector<HitPlace> hitPlaces(std::string_view ansiQuery, bool exactForm,
                                  std::int32_t record) const;
  // The code page the book's indexed text was read in; empty when not known.
  std::string readIn(std::int32_t record) const;

  WriteStatus begin();
  WriteStatus add(const IndexedBook& book, const TokenStream& tokens);
  WriteStatus add(const IndexedBook& book, std::string_view ansiText);
  // A book whose archive could not be read: skipped until its archive changes.
  WriteStatus addFailed(const IndexedBook& book);
  // Drops the books whose records the list no longer has.
  WriteStatus keepOnly(const std::vector<IndexedBook>& books);
  WriteStatus commit();
  void rollback();
  // Moves what the log holds into the file and empties it, after a run.
  WriteStatus checkpoint();
  // Merges FTS5's segments into one, gives the pages that frees back to the file system and
  // empties the log: the smallest file, once a disc is indexed; nothing to do when the file holds
  // the books it held at its last merge. Stops, with nothing of it written, as soon as stopping()
  // says so (asked from the thread that runs it).
  WriteStatus optimize(const std::function<bool()>& stopping);
  const std::string& writeError() const { return m_writeError; }

 private:
  struct Connection;
  // An SQLite result code, or kOutdatedLayout for an index of ours in an earlier layout.
  int openFile(bool create);
  // Reads the endings the file has gained since the connection last read them.
  static int LoadEndings(Connection& connection);
  // figures() of a query whose words are asked in their exact form, or with a prefix.
  QueryFigures formFigures(const std::string& expression, bool phraseRowsOnly) const;
  void failFigures(QueryFigures& figures, int status) const;
  void setAside();
  void discard();
  // Leaves word for the next writer that the file is damaged.
  void markDamaged() const;
  WriteStatus fail(int code);
  WriteStatus store(const IndexedBook& book, const TokenStream* tokens, std::string_view text);
  // Writes the record of the book's endings; an SQLite result code, SQLITE_DONE when written.
  int storeForms(std::int64_t docid, const TokenStream& tokens);

  std::string m_path;
  Options m_options;
  Opening m_opening = Opening::Failed;
  std::string m_message;
  std::string m_writeError;
  int m_lockFd = -1;
  std::unique_ptr<Connection> m_db;
};
