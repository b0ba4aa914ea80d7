/*
 * Spreads a disc's books over several index files and answers queries over them as over one. The
 * constructor tries for the folder's lock, reads or makes the record of how many files there are,
 * and opens them; a book's file follows from that count, so it must stay the same as long as the
 * files do. Calls about one book go to one file. A search gathers figures from the files in
 * parallel, fills in phrase counts with a second pass where needed, and ranks the books together.
 */
#include "search/index_set.h"

#include "search/query_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace {

constexpr const char* kRecordName = "shards";

// The number of files the folder records; 0 when it records none.
std::size_t RecordedShards(const std::filesystem::path& folder) {
  std::ifstream file(folder / kRecordName);
  std::string word;
  std::size_t count = 0;
  // A garbled or out-of-range record reads as 0, the same as none, and then a writer clears the
  // folder and starts anew.
  if (file >> word >> count && word == kRecordName && count >= 1 && count <= 64) {
    return count;
  }
  return 0;
}

// Written whole or not at all: a copy killed while writing it leaves no half record.
bool Record(const std::filesystem::path& folder, std::size_t count) {
  const std::filesystem::path part = folder / (std::string(kRecordName) + ".new");
  {
    // The inner block closes the stream before the rename; the flush brings a full disk to light
    // while the part file can still be dropped.
    std::ofstream file(part, std::ios::trunc);
    file << kRecordName << ' ' << count << '\n';
    file.flush();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(part, folder / kRecordName, error);
  return !error;
}

// The pass over each file, each on a thread of its own but the last.
template <typename Pass>
std::vector<QueryFigures> EachAtOnce(const std::vector<const SearchIndex*>& files, Pass pass) {
  // The results come back in the order of the files, which lets callers match pass k with file k.
  // The threads use pass by reference: get() waits for them, and if the pass on this thread
  // throws, the futures' destructors wait too.
  std::vector<std::future<QueryFigures>> others;
  for (std::size_t k = 0; k + 1 < files.size(); ++k) {
    others.push_back(std::async(std::launch::async, [&pass, file = files[k]] { return pass(*file); }));
  }
  std::vector<QueryFigures> passes;
  passes.reserve(files.size());
  // Run here before waiting for the others, so a single file needs no extra thread.
  QueryFigures last = files.empty() ? QueryFigures{} : pass(*files.back());
  for (auto& other : others) {
    passes.push_back(other.get());
  }
  if (!files.empty()) {
    passes.push_back(std::move(last));
  }
  return passes;
}

// A count of each file's, summed over the files.
std::size_t SumOverShards(const std::vector<std::unique_ptr<SearchIndex>>& shards,
                          std::size_t (SearchIndex::*count)() const) {
  std::size_t sum = 0;
  for (const auto& shard : shards) {
    sum += ((*shard).*count)();
  }
  return sum;
}

std::size_t DefaultShards() {
  // Half the hardware threads, rounded up, within 2 to 8: 6 give 3, 32 give 8. An unknown number
  // is reported as 0, taken as 1, and gives 2.
  return std::clamp<std::size_t>((std::max(1U, std::thread::hardware_concurrency()) + 1) / 2, 2, 8);
}

}  // namespace

IndexSet::IndexSet(std::filesystem::path folder) : IndexSet(std::move(folder), Options{}) {}

IndexSet::IndexSet(std::filesystem::path folder, Options options)
    : m_folder(std::move(folder)), m_options(std::move(options)) {
  std::error_code ignored;
  if (m_options.files.write) {
    std::filesystem::create_directories(m_folder, ignored);
    m_lockFd = ::open((m_folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
      ::close(m_lockFd);
      // isWriter() looks at this descriptor alone, so a copy that loses the lock goes on as a
      // searcher.
      m_lockFd = -1;
    }
  }
  std::size_t count = RecordedShards(m_folder);
  // Only the writer may make the record. A searcher that finds none stays without files, and
  // usable() is false.
  if (count == 0 && !isWriter()) {
    m_message = "Индекс для поиска строит другая копия программы";
    return;
  }
  if (count == 0) {
    // Files that no record says how to read are of no use: the set starts anew.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ignored)) {
      // The lock file has to stay: with its name gone, another copy would create and lock a new
      // one, and both would take themselves for the writer.
      if (entry.path().filename() != "lock") {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
    count = m_options.shards != 0 ? m_options.shards : DefaultShards();
    // Recorded before any file is opened, so a copy killed in between leaves a count that the next
    // opening follows.
    if (!Record(m_folder, count)) {
      m_message = "Индекс для поиска не создаётся: нет места на диске или нет доступа (" + m_folder.string() + ")";
      return;
    }
  }
  SearchIndex::Options each = m_options.files;
  // Taken from the lock won, not from the option asked for: a copy that wanted to write but came
  // second opens the files to search only.
  each.write = isWriter();
  std::vector<std::string> setAside;
  for (std::size_t i = 0; i < count; ++i) {
    m_shards.push_back(std::make_unique<SearchIndex>(ShardPath(m_folder, i).string(), each));
    const SearchIndex& shard = *m_shards.back();
    if (shard.opening() == SearchIndex::Opening::RebuiltDamaged) {
      setAside.push_back(shard.path() + ".damaged");
    } else if (m_message.empty()) {
      // The first message of a file is kept; one about damage replaces it below.
      m_message = shard.message();
    }
  }
  if (!setAside.empty()) {
    // One message for the set, however many of its files were damaged.
    m_rebuiltDamaged = true;
    m_message = "Индекс для поиска был повреждён и строится заново; ";
    m_message += setAside.size() == 1 ? "старый файл отложен: " : "старые файлы отложены: ";
    for (std::size_t i = 0; i < setAside.size(); ++i) {
      m_message += (i > 0 ? ", " : "") + setAside[i];
    }
  }
}

IndexSet::~IndexSet() {
  // The files close before the lock is given up; otherwise another copy could become the writer
  // while these are still open.
  m_shards.clear();
  if (m_lockFd >= 0) {
    // As the files' own locks: a child spawned meanwhile holds a copy of the descriptor.
    ::flock(m_lockFd, LOCK_UN);
    ::close(m_lockFd);
  }
}

std::filesystem::path IndexSet::ShardPath(const std::filesystem::path& folder, std::size_t i) {
  return folder / (std::to_string(i) + ".sqlite");
}

bool IndexSet::usable() const {
  // all_of is true for an empty list, so a set without files has to be ruled out first.
  return !m_shards.empty() &&
         std::all_of(m_shards.begin(), m_shards.end(), [](const auto& shard) { return shard->usable(); });
}

bool IndexSet::isWriter() const { return m_lockFd >= 0; }

std::size_t IndexSet::shardOf(std::int32_t record) const {
  // A negative record goes through unsigned to stay in range: -1 becomes 4294967295, which with 4
  // files gives file 3. The lower bound of 1 avoids dividing by zero when there are no files.
  return static_cast<std::size_t>(static_cast<std::uint32_t>(record)) % std::max<std::size_t>(m_shards.size(), 1);
}

std::vector<IndexedBook> IndexSet::booksToIndex(const std::vector<IndexedBook>& books) const {
  if (m_shards.empty()) {
    return books;
  }
  // Each file is asked only about the books it would hold, since it would report the others as
  // missing.
  std::vector<std::vector<IndexedBook>> parts(m_shards.size());
  for (const IndexedBook& book : books) {
    parts[shardOf(book.record)].push_back(book);
  }
  std::unordered_set<std::int32_t> missing;
  for (std::size_t i = 0; i < m_shards.size(); ++i) {
    for (const IndexedBook& book : m_shards[i]->booksToIndex(parts[i])) {
      missing.insert(book.record);
    }
  }
  std::vector<IndexedBook> wanted;
  // A second walk over the given list restores its order, which the split by file lost.
  for (const IndexedBook& book : books) {
    if (missing.count(book.record) != 0) {
      wanted.push_back(book);
    }
  }
  return wanted;
}

std::size_t IndexSet::indexedCount() const { return SumOverShards(m_shards, &SearchIndex::indexedCount); }

std::size_t IndexSet::failedCount() const { return SumOverShards(m_shards, &SearchIndex::failedCount); }

QueryResult IndexSet::search(std::string_view ansiQuery, bool exactForm, std::size_t limit) const {
  std::vector<FoundBook> found;
  QueryResult result = SearchTogether({this}, ansiQuery, exactForm, found, limit);
  // With no files the search has nothing to fail on, so without this an unavailable index would
  // look like a query that found nothing.
  if (result.valid && m_shards.empty()) {
    result.valid = false;
    result.error = m_message.empty() ? "Индекс для поиска недоступен" : m_message;
  }
  for (const FoundBook& book : found) {
    result.hits.push_back(book.hit);
  }
  return result;
}

std::vector<HitPlace> IndexSet::hitPlaces(std::string_view ansiQuery, bool exactForm, std::int32_t record) const {
  return m_shards.empty() ? std::vector<HitPlace>{} : m_shards[shardOf(record)]->hitPlaces(ansiQuery, exactForm, record);
}

std::string IndexSet::readIn(std::int32_t record) const {
  return m_shards.empty() ? std::string() : m_shards[shardOf(record)]->readIn(record);
}

std::unique_ptr<IndexSet> OpenToSearch(const std::filesystem::path& folder) {
  IndexSet::Options options;
  options.files.write = false;
  return std::make_unique<IndexSet>(folder, options);
}

QueryResult SearchFilesTogether(const std::vector<const SearchIndex*>& indexes, std::string_view ansiQuery,
                                bool exactForm, std::vector<FoundBook>& found, std::size_t limit) {
  // Cleared first, so that the early return for a blank query leaves no books of an earlier
  // search.
  found.clear();
  QueryResult together;
  const std::string expression = Fts5QueryOf(ansiQuery, exactForm);
  if (indexes.empty() || IsBlankQuery(expression)) {
    return together;
  }
  std::vector<QueryFigures> passes = EachAtOnce(indexes, [&](const SearchIndex& index) { return index.figures(expression); });
  std::size_t phrases = 0;
  for (const QueryFigures& pass : passes) {
    const QueryResult& result = pass.outcome;
    // The query's own fault first: the same query fails in every file.
    if (!result.valid && (together.valid || result.invalidQuery)) {
      together.error = result.error;
      together.invalidQuery = result.invalidQuery;
    }
    // Updated after the test above, where together.valid still means that no earlier file failed.
    together.valid = together.valid && result.valid;
    // A file with no match reports 0 phrases, so the largest count is taken as the query's.
    phrases = std::max(phrases, pass.phrases);
  }
  // A file where no book matches the whole query may still hold its phrases, which one index of
  // all would count: a second pass, over every phrase alone, tells how many of its rows do.
  std::vector<std::size_t> lacking;
  for (std::size_t k = 0; k < passes.size(); ++k) {
    if (passes[k].outcome.valid && passes[k].phrases == 0) {
      lacking.push_back(k);
    }
  }
  // Needed only when some file counted phrases and another did not. An empty string means that the
  // rewritten query would tell nothing new.
  const std::string every = phrases > 0 && !lacking.empty() ? EveryPhraseOf(expression) : std::string();
  if (!every.empty()) {
    std::vector<const SearchIndex*> files;
    for (const std::size_t k : lacking) {
      files.push_back(indexes[k]);
    }
    const std::vector<QueryFigures> again =
        EachAtOnce(files, [&](const SearchIndex& index) { return index.figures(every, true); });
    for (std::size_t k = 0; k < lacking.size(); ++k) {
      // The counts are taken over only if this pass saw as many phrases as the first, so that they
      // line up phrase by phrase with the other files' counts.
      if (again[k].outcome.valid && again[k].phrases == phrases) {
        passes[lacking[k]].phraseRows = again[k].phraseRows;
      }
    }
  }
  found = RankTogether(passes, limit);
  return together;
}

QueryResult SearchTogether(const std::vector<const IndexSet*>& sets, std::string_view ansiQuery, bool exactForm,
                           std::vector<FoundBook>& found, std::size_t limit) {
  std::vector<const SearchIndex*> files;
  std::vector<std::size_t> owners;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    for (std::size_t i = 0; i < sets[s]->shardCount(); ++i) {
      files.push_back(&sets[s]->shard(i));
      // Runs parallel to files: with sets of 3 and 2 files it is 0, 0, 0, 1, 1, so a book found in
      // file 4 belongs to set 1.
      owners.push_back(s);
    }
  }
  const QueryResult result = SearchFilesTogether(files, ansiQuery, exactForm, found, limit);
  for (FoundBook& book : found) {
    book.index = owners[book.index];
  }
  return result;
}

std::string EveryPhraseOf(std::string_view expression) {
  // Collects the phrases as views into the expression and joins them with OR: a AND "b c" NOT d
  // becomes a OR "b c" OR d, while a OR b gives an empty string.
  std::vector<std::string_view> phrases;
  bool onlyOr = true;  // an expression of phrases and ORs alone matches what its phrases do
  bool orBefore = false;
  std::size_t i = 0;
  const auto skipSpaces = [&] {
    while (i < expression.size() && expression[i] == ' ') {
      ++i;
    }
  };
  // One term: a bareword or a "string", with the '^' before it; i is past it after.
  const auto term = [&]() -> bool {
    skipSpaces();
    std::size_t at = i;
    if (at < expression.size() && expression[at] == '^') {
      ++at;
    }
    if (at < expression.size() && expression[at] == '"') {
      for (++at; at < expression.size(); ++at) {
        if (expression[at] == '"') {
          // A doubled quote stands for a quote inside the string and does not end it. A string
          // left open runs to the end of the expression.
          if (at + 1 < expression.size() && expression[at + 1] == '"') {
            ++at;
            continue;
          }
          ++at;
          break;
        }
      }
    } else {
      const std::size_t word = at;
      while (at < expression.size() && IsFts5BarewordByte(static_cast<unsigned char>(expression[at]))) {
        ++at;
      }
      if (at == word) {
        // Here i has moved past spaces only, so the main loop must step over the sign itself or it
        // would never end.
        return false;
      }
    }
    i = at;
    return true;
  };
  while (true) {
    skipSpaces();
    if (i >= expression.size()) {
      break;
    }
    const char c = expression[i];
    // Grouping no longer matters once every operator is OR.
    if (c == '(' || c == ')') {
      ++i;
      continue;
    }
    if (c == ',') {
      // NEAR's distance
      ++i;
      skipSpaces();
      // The number is skipped here, or the 5 of NEAR(a b, 5) would be collected as a phrase.
      while (i < expression.size() && IsFts5BarewordByte(static_cast<unsigned char>(expression[i]))) {
        ++i;
      }
      continue;
    }
    const std::size_t start = i;
    if (!term()) {
      ++i;  // a sign FTS5 refuses anyway
      continue;
    }
    const std::string_view word = expression.substr(start, i - start);
    // A quoted "AND" still has its quotes in word, so it is not taken for the operator.
    if (word == "AND" || word == "NOT" || word == "OR") {
      onlyOr = onlyOr && word == "OR";
      orBefore = word == "OR";
      continue;
    }
    if (word == "NEAR") {
      // Without a '(' after it, NEAR is an ordinary word and goes on as a phrase.
      skipSpaces();
      if (i < expression.size() && expression[i] == '(') {
        onlyOr = false;
        continue;
      }
    }
    // A phrase: terms joined by '+', a '*' after the last.
    for (;;) {
      // Looks ahead with its own index, so that i stays at the phrase's end when neither '*' nor
      // '+' follows. In ab + cd* both signs are found, and the whole is one phrase.
      std::size_t after = i;
      while (after < expression.size() && expression[after] == ' ') {
        ++after;
      }
      if (after < expression.size() && expression[after] == '*') {
        i = after + 1;
        continue;
      }
      if (after < expression.size() && expression[after] == '+') {
        i = after + 1;
        if (!term()) {
          break;
        }
        continue;
      }
      break;
    }
    // Two phrases side by side are an AND.
    onlyOr = onlyOr && (phrases.empty() || orBefore);
    // An OR serves only the phrase right after it: in a OR b c, the c finds none before it and
    // counts as an AND.
    orBefore = false;
    phrases.push_back(expression.substr(start, i - start));
  }
  if (phrases.size() <= 1 || onlyOr) {
    return {};
  }
  std::string every;
  for (std::size_t k = 0; k < phrases.size(); ++k) {
    every += (k > 0 ? " OR " : "");
    every += phrases[k];
  }
  return every;
}
