// The full-text search on a synthetic library laid out as a disc, each figure beside its baseline
// in the same run: the whole library's indexing from its archives on every core against FTS5 with
// the same tokenizer on one thread over the texts already unpacked; queries as percentiles;
// opening a book while the indexing runs against opening it alone; a hit opened against the same
// book opened from the list.
//
// The library is make-search-corpus's, written once into a cache folder
// ($PAGORIN_SEARCH_CACHE, else $XDG_CACHE_HOME/pagorin-bench or ~/.cache/pagorin-bench) and kept
// there, with the index the program builds of it: PAGORIN_SEARCH_CORPUS_MB sets its size (1100
// unless told; 6400 books, fewer in a library under 1 GB), PAGORIN_SEARCH_BOOKS indexes only its
// first books.
#include "bench_application.h"
#include "bench_main_window.h"
#include "app/book_code_page.h"
#include "app/index_controller.h"
#include "app/main_frame.h"
#include "app/search_window.h"
#include "catalogue/book_table.h"
#include "history/reading_history.h"
#include "lists/search_results_ctrl.h"
#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "platform/progress.h"
#include "reading/decoded_book.h"
#include "retrieval/book_extraction.h"
#include "retrieval/disc_location.h"
#include "platform/settings_store.h"
#include "search/background_indexer.h"
#include "search/hit_text.h"
#include "search/index_set.h"
#include "search/search_index.h"
#include "search/token_stream.h"
#include "search/word_folding.h"
#include "support/built_programs.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::size_t EnvironmentNumber(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) : fallback;
}

fs::path CacheFolder() {
  if (const char* own = std::getenv("PAGORIN_SEARCH_CACHE"); own != nullptr && *own != '\0') {
    return own;
  }
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
    return fs::path(cache) / "pagorin-bench";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "pagorin-bench";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The library: its folder, catalogue and drive, and the books it indexes.
struct Corpus {
  fs::path folder;
  BookTable table;
  DriveTable drives;
  std::vector<IndexedBook> books;
  std::size_t bytes = 0;  // of the texts of those books
  std::string error;

  std::string text(std::int32_t record) const { return ReadFile(folder / "texts" / (std::to_string(record) + ".txt")); }
  // As the reader's windows unpack a book, and as the indexing does.
  std::optional<std::string> unpack(const IndexedBook& book) const {
    const BookRecord* record = table.find(book.record);
    return record != nullptr ? UnpackQuietly(*record, 'D', drives, nullptr) : std::nullopt;
  }
  std::optional<std::string> unpackToIndex(const IndexedBook& book) const {
    const BookRecord* record = table.find(book.record);
    return record != nullptr ? UnpackForIndexing(*record, 'D', drives, nullptr) : std::nullopt;
  }
};

Corpus& TheCorpus() {
  static const std::unique_ptr<Corpus> corpus = [] {
    auto c = std::make_unique<Corpus>();
    const std::size_t megabytes = EnvironmentNumber("PAGORIN_SEARCH_CORPUS_MB", 1100);
    const std::size_t count = megabytes >= 1024 ? 6400 : std::max<std::size_t>(megabytes * 6, 50);
    c->folder = CacheFolder() / ("search-corpus-" + std::to_string(megabytes));
    if (!fs::exists(c->folder / "corpus.done")) {
      const std::string command = "'" + (BuiltProgramFolder() / "make-search-corpus").string() + "' '" +
                                  c->folder.string() + "' " + std::to_string(megabytes) + " " + std::to_string(count);
      if (std::system(command.c_str()) != 0) {
        c->error = "make-search-corpus could not write the library";
        return c;
      }
    }
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    if (!c->table.load((c->folder / "textsr.dbf").c_str(), messages, listener)) {
      c->error = "the library's catalogue does not load";
      return c;
    }
    c->drives.assign('D', (c->folder / "disc").string(), DriveType::CdRom);
    const std::size_t books = std::min<std::size_t>(EnvironmentNumber("PAGORIN_SEARCH_BOOKS", 1U << 30),
                                                    static_cast<std::size_t>(c->table.count()));
    for (std::size_t i = 0; i < books; ++i) {
      const BookRecord& book = c->table[static_cast<std::int32_t>(i)];
      c->books.push_back(IndexedBook{book.recordIndex, std::string(book.fileName()), 0, 1, {}, {}});
      c->bytes += fs::file_size(c->folder / "texts" / (std::to_string(book.recordIndex) + ".txt"));
    }
    return c;
  }();
  return *corpus;
}

const Corpus* CorpusOrSkip(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  if (!corpus.error.empty()) {
    state.SkipWithError(corpus.error.c_str());
    return nullptr;
  }
  return &corpus;
}

// Of one file, or of every file of a set's folder.
std::uintmax_t IndexBytes(const std::string& path) {
  std::uintmax_t size = 0;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    for (const auto& entry : fs::directory_iterator(path, error)) {
      size += entry.is_regular_file(error) ? entry.file_size(error) : 0;
    }
    return size;
  }
  for (const char* suffix : {"", "-wal"}) {
    const auto part = fs::file_size(path + suffix, error);
    size += error ? 0 : part;
  }
  return size;
}

void Report(benchmark::State& state, const Corpus& corpus, const std::string& path) {
  state.counters["books"] = static_cast<double>(corpus.books.size());
  state.counters["text_MB"] = static_cast<double>(corpus.bytes) / (1 << 20);
  state.counters["index_share"] = static_cast<double>(IndexBytes(path)) / static_cast<double>(corpus.bytes);
}

SearchIndex::Options FormsOf(const benchmark::State& state) {
  SearchIndex::Options options;
  options.exactForms = state.range(0) != 0;  // 0: stems alone, what the exact forms cost
  return options;
}

// The second arg is the number of files of the set (0: as the program chooses); the third, whether
// each file's segments are merged once every book is written.
IndexSet::Options SetFormsOf(const benchmark::State& state) {
  IndexSet::Options options;
  options.files = FormsOf(state);
  options.shards = static_cast<unsigned>(state.range(1));
  return options;
}

// The baseline: FTS5 and the same tokenizer on one thread, the texts already unpacked (read from
// their files, which the page cache holds after the first run), in transactions of the
// indexer's size.
void BM_IndexOneThreadUnpacked(benchmark::State& state) {
  const Corpus* corpus = CorpusOrSkip(state);
  if (corpus == nullptr) {
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    const std::string path = dir.file("disc.sqlite");
    auto index = std::make_unique<SearchIndex>(path, FormsOf(state));
    state.ResumeTiming();
    std::size_t batch = 0;
    index->begin();
    for (const IndexedBook& book : corpus->books) {
      const std::string text = corpus->text(book.record);
      if (index->add(book, text) != WriteStatus::Ok) {
        state.SkipWithError(index->writeError().c_str());
        return;
      }
      batch += text.size();
      if (batch >= BackgroundIndexer::Options{}.batchBytes) {
        index->commit();
        index->begin();
        batch = 0;
      }
    }
    index->commit();
    index->checkpoint();
    state.PauseTiming();
    Report(state, *corpus, path);
    index.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus->bytes));
}

// The program's indexing: the background indexer on every core, each book unpacked from its
// archive by the ordinary extraction, to the last commit (and the files merged, with the third arg 1).
void BM_IndexArchivesAllCores(benchmark::State& state) {
  const Corpus* corpus = CorpusOrSkip(state);
  if (corpus == nullptr) {
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    const std::string path = dir.file("disc.index");
    auto index = std::make_unique<IndexSet>(path, SetFormsOf(state));
    BackgroundIndexer::Options options;
    options.lowPriority = false;
    options.merge = state.range(2) != 0;
    BackgroundIndexer indexer(*index, [&](const IndexedBook& book) { return corpus->unpackToIndex(book); }, options);
    state.ResumeTiming();
    indexer.start(corpus->books);
    indexer.wait();
    state.PauseTiming();
    const IndexingProgress progress = indexer.progress();
    if (progress.status != WriteStatus::Ok || progress.done != corpus->books.size() || progress.failed != 0) {
      const std::string error = "the indexer did not index every book: " + std::to_string(progress.done) + " of " +
                                std::to_string(corpus->books.size()) + ", " + std::to_string(progress.failed) +
                                " failed; " + progress.error;
      state.SkipWithError(error.c_str());
      return;
    }
    Report(state, *corpus, path);
    state.counters["threads"] = std::thread::hardware_concurrency();
    state.counters["files"] = static_cast<double>(index->shardCount());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus->bytes));
}

// The program over the library: a main window whose drive D holds it, its index built by the
// window's own indexing into a data folder in the cache (once; later runs find it done).
struct AppSetting {
  MemorySettingsStore settings;
  MemorySettingsStore historyStore;
  ReadingHistory history{historyStore};
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<IndexSet> index;  // a reader's connections to the built index
  std::string error;

  explicit AppSetting(Corpus& corpus) {
    EnsureApplication();
    ::setenv("XDG_DATA_HOME", (corpus.folder / "data").c_str(), 1);
    frame = ShowMainWindow(settings, corpus.table, history, corpus.drives);
    frame->indexing().start(corpus.table, corpus.drives, 'D');
    frame->indexing().wait();
    const IndexingProgress progress = frame->indexing().progress();
    if (progress.status != WriteStatus::Ok || progress.done != progress.total || frame->indexing().discs().empty()) {
      error = "the program did not index the library";
      return;
    }
    index = OpenToSearch(frame->indexing().discs()[0].indexSet);
  }

  CBookViewFrame* open(std::int32_t record) {
    const std::size_t before = frame->openBookList().size();
    const BookRecord* book = TheCorpus().table.find(record);
    if (book == nullptr || !frame->OpenBook(*book) || frame->openBookList().size() != before + 1) {
      return nullptr;
    }
    return frame->openBookList().back().frame;
  }
  static void close(CBookViewFrame* book) {
    book->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

AppSetting* AppOrSkip(benchmark::State& state) {
  if (CorpusOrSkip(state) == nullptr) {
    return nullptr;
  }
  static const std::unique_ptr<AppSetting> setting = std::make_unique<AppSetting>(TheCorpus());
  if (!setting->error.empty()) {
    state.SkipWithError(setting->error.c_str());
    return nullptr;
  }
  return setting.get();
}

// Words that stand side by side somewhere in the library, as a reader would quote them.
std::vector<std::string> Quotations(std::size_t count, std::size_t words, bool phrase, std::uint32_t seed = 99) {
  const Corpus& corpus = TheCorpus();
  std::mt19937 random(seed);
  std::vector<std::string> queries;
  while (queries.size() < count) {
    const std::string text = corpus.text(corpus.books[random() % corpus.books.size()].record);
    std::vector<WordSpan> spans;
    ForEachWord(text, [&](WordSpan w) { spans.push_back(w); });
    for (int i = 0; i < 10 && queries.size() < count; ++i) {
      const std::size_t at = random() % (spans.size() - words);
      std::string query = phrase ? "\"" : "";
      for (std::size_t w = 0; w < words; ++w) {
        query += (w > 0 ? " " : "") + text.substr(spans[at + w].begin, spans[at + w].end - spans[at + w].begin);
      }
      queries.push_back(query + (phrase ? "\"" : ""));
    }
  }
  return queries;
}

template <typename F>
void Percentiles(benchmark::State& state, const std::vector<std::string>& queries, F run) {
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (const std::string& query : queries) {
      const auto start = std::chrono::steady_clock::now();
      run(query);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p95_ms"] = times[times.size() * 95 / 100];
  state.counters["max_ms"] = times.back();
}

// The whole library's index in one file, as earlier versions kept it, for the baseline of the
// queries: one-file.sqlite beside the library when there is one (a copy of such an index).
const SearchIndex* OneFileOrSkip(benchmark::State& state) {
  static const std::unique_ptr<SearchIndex> index = [] {
    const fs::path path = TheCorpus().folder / "one-file.sqlite";
    SearchIndex::Options options;
    options.write = false;
    return fs::exists(path) ? std::make_unique<SearchIndex>(path.string(), options) : nullptr;
  }();
  if (index == nullptr || !index->usable()) {
    state.SkipWithError("no one-file index beside the library");
    return nullptr;
  }
  return index.get();
}

// A thousand quotations of `words` words each, asked as words or as a phrase: of the program's
// index (first arg 0), or, the baseline, of one file of the whole library (1); the second arg 1
// asks for the forms typed ("Точная форма").
void QueryQuotations(benchmark::State& state, std::size_t words, bool phrase) {
  AppSetting* app = AppOrSkip(state);
  if (app == nullptr) {
    return;
  }
  const SearchIndex* oneFile = state.range(0) != 0 ? OneFileOrSkip(state) : nullptr;
  if (state.range(0) != 0 && oneFile == nullptr) {
    return;
  }
  const bool exact = state.range(1) != 0;
  std::size_t found = 0;
  const std::vector<std::string> queries = Quotations(1000, words, phrase);
  Percentiles(state, queries, [&](const std::string& q) {
    found += (oneFile != nullptr ? oneFile->search(q, exact, 20) : app->index->search(q, exact, 20)).hits.size();
  });
  state.counters["found_per_query"] = static_cast<double>(found) / 1000.0;
  // Untimed: the program's index ranks as the one file of the same books does.
  const SearchIndex* same = state.range(0) == 0 && fs::exists(TheCorpus().folder / "one-file.sqlite")
                                ? OneFileOrSkip(state)
                                : nullptr;
  if (same != nullptr) {
    std::size_t differ = 0;
    for (const std::string& q : queries) {
      const std::vector<SearchHit> mine = app->index->search(q, exact, 20).hits;
      const std::vector<SearchHit> theirs = same->search(q, exact, 20).hits;
      bool alike = mine.size() == theirs.size();
      for (std::size_t i = 0; alike && i < mine.size(); ++i) {
        alike = std::abs(mine[i].score - theirs[i].score) <= 1e-9 * std::max(1.0, std::abs(theirs[i].score));
      }
      differ += alike ? 0 : 1;
    }
    state.counters["ranked_unlike_one_file"] = static_cast<double>(differ);
  }
  state.counters["files"] = static_cast<double>(oneFile != nullptr ? 1 : app->index->shardCount());
}

void BM_QueryTwoWords(benchmark::State& state) { QueryQuotations(state, 2, false); }

void BM_QueryPhrase(benchmark::State& state) { QueryQuotations(state, 3, true); }

// The first screen: twenty books with the snippet of each one's best sentence, each book unpacked
// from its archive as the search window does.
void BM_QueryFirstScreenWithSnippets(benchmark::State& state) {
  AppSetting* app = AppOrSkip(state);
  if (app == nullptr) {
    return;
  }
  const Corpus& corpus = TheCorpus();
  std::size_t shown = 0;
  Percentiles(state, Quotations(200, 2, false, 5), [&](const std::string& q) {
    for (const SearchHit& hit : app->index->search(q, false, 20).hits) {
      const std::optional<std::string> text = corpus.unpack(IndexedBook{hit.record, {}, 0, 0, {}, {}});
      if (text) {
        const Snippet snippet = BestSentence(*text, HitRanges(*text, app->index->hitPlaces(q, false, hit.record)));
        shown += snippet.shown.end - snippet.shown.begin;
      }
    }
  });
  benchmark::DoNotOptimize(shown);
}

// Whether the rows that the list shows have their snippets painted: set by the paint that drew the
// last of them.
class ScreenPaintWatch final : public QObject {
 public:
  // At most `rows` of them, when not 0.
  ScreenPaintWatch(CSearchResultsCtrl& list, int rows) : m_list(list), m_cap(rows) {
    list.viewport()->installEventFilter(this);
  }
  void reset() { m_painted = false; }
  bool painted() const { return m_painted; }
  int rowsOnScreen() const {
    const int last = m_list.rowAt(m_list.viewport()->height() - 1);
    const int rows = std::max(0, (last < 0 ? m_list.itemCount() - 1 : last) - m_list.topIndex() + 1);
    return m_cap > 0 ? std::min(rows, m_cap) : rows;
  }
  bool snippetsOnScreen() const {
    const int top = m_list.topIndex();
    for (int row = top; row < top + rowsOnScreen(); ++row) {
      if (m_list.itemText(row, CSearchResultsCtrl::kSnippetColumn).empty()) {
        return false;
      }
    }
    return true;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The paint that follows draws what the rows hold now.
    if (event->type() == QEvent::Paint && m_list.itemCount() > 0 && snippetsOnScreen()) {
      m_painted = true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  CSearchResultsCtrl& m_list;
  int m_cap;
  bool m_painted = false;
};

// The same first screen in the search window: from the query run to the list painted with the
// snippets of every row it shows, cut on the window's snippet threads; the query's own part
// (to the rows listed) apart.
void BM_FirstScreenInWindow(benchmark::State& state) {
  AppSetting* app = AppOrSkip(state);
  if (app == nullptr) {
    return;
  }
  app->frame->onSearchBooks();
  CSearchWindow* search = app->frame->searchWindow();
  if (search == nullptr) {
    state.SkipWithError("no search window");
    return;
  }
  CSearchResultsCtrl& results = search->results();
  ScreenPaintWatch watch(results, static_cast<int>(state.range(0)));
  bool allShown = true;
  std::vector<double> listed;
  double rows = 0;
  const std::vector<std::string> queries = Quotations(200, 2, false, 5);
  Percentiles(state, queries, [&](const std::string& q) {
    search->queryField().setText(AnsiToQString(q));
    watch.reset();
    const auto start = std::chrono::steady_clock::now();
    search->searchNow();
    listed.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    while (!watch.painted()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
        allShown = false;
        break;
      }
    }
    rows += watch.rowsOnScreen();
  });
  std::sort(listed.begin(), listed.end());
  state.counters["listed_p50_ms"] = listed[listed.size() / 2];
  state.counters["listed_p95_ms"] = listed[listed.size() * 95 / 100];
  state.counters["rows_on_screen"] = rows / static_cast<double>(queries.size());
  if (!allShown) {
    state.SkipWithError("the snippets of a first screen did not come");
  }
}

// The books the opening benchmarks open, by turns: a few of the library's, of mean size.
std::vector<std::int32_t> BooksToOpen() {
  const Corpus& corpus = TheCorpus();
  std::vector<std::int32_t> records;
  for (std::size_t i = 0; i < corpus.books.size() && records.size() < 8; i += corpus.books.size() / 8 + 1) {
    records.push_back(corpus.books[i].record);
  }
  return records;
}

// Opening a book from the list, to the painted first page; while arg 1, the whole library is
// indexed meanwhile into another file, on every core at low priority as the program does.
void BM_OpenBook(benchmark::State& state) {
  AppSetting* app = AppOrSkip(state);
  if (app == nullptr) {
    return;
  }
  const Corpus& corpus = TheCorpus();
  const std::vector<std::int32_t> records = BooksToOpen();
  TempDir dir;
  std::unique_ptr<IndexSet> other;
  std::unique_ptr<BackgroundIndexer> indexer;
  if (state.range(0) != 0) {
    other = std::make_unique<IndexSet>(dir.file("other.index"));
    indexer = std::make_unique<BackgroundIndexer>(*other, [&](const IndexedBook& book) { return corpus.unpackToIndex(book); });
    indexer->start(corpus.books);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // well under way
  }
  std::size_t turn = 0;
  for (auto _ : state) {
    CBookViewFrame* book = app->open(records[turn++ % records.size()]);
    if (book == nullptr) {
      state.SkipWithError("the book did not open");
      return;
    }
    book->view()->viewport()->repaint();
    state.PauseTiming();
    AppSetting::close(book);
    state.ResumeTiming();
  }
  if (indexer != nullptr) {
    state.counters["indexed_meanwhile"] = static_cast<double>(indexer->progress().done);
    state.counters["indexing_finished"] = indexer->progress().finished ? 1 : 0;
    indexer->stop();
    indexer->wait();
  }
}

// From choosing a hit in the search window to the book painted at the hit, its words selected;
// arg 0 is the baseline, the same books opened from the list.
void BM_HitToPainted(benchmark::State& state) {
  AppSetting* app = AppOrSkip(state);
  if (app == nullptr) {
    return;
  }
  const Corpus& corpus = TheCorpus();
  app->frame->onSearchBooks();
  CSearchWindow* search = app->frame->searchWindow();
  if (search == nullptr) {
    state.SkipWithError("no search window");
    return;
  }
  // For each book a sentence of its own far into it, found first.
  struct Hit {
    std::int32_t record;
    QString query;
  };
  std::vector<Hit> hits;
  for (const std::int32_t record : BooksToOpen()) {
    const std::string text = corpus.text(record);
    std::vector<WordSpan> spans;
    ForEachWord(text, [&](WordSpan w) { spans.push_back(w); });
    const std::size_t at = spans.size() * 3 / 4;
    std::string words;
    for (std::size_t w = 0; w < 6; ++w) {
      words += (w > 0 ? " " : "") + text.substr(spans[at + w].begin, spans[at + w].end - spans[at + w].begin);
    }
    hits.push_back({record, QStringLiteral("\"%1\"").arg(AnsiToQString(words))});
  }
  std::size_t turn = 0;
  long long atHit = 0;
  long long foundFirst = 0;  // the quoted sentence's book came first
  for (auto _ : state) {
    state.PauseTiming();
    const Hit& hit = hits[turn++ % hits.size()];
    search->queryField().setText(hit.query);
    search->searchNow();
    foundFirst += search->results().itemCount() > 0 && search->results().itemData(0) == hit.record ? 1 : 0;
    state.ResumeTiming();
    CBookViewFrame* book = nullptr;
    if (state.range(0) != 0) {
      if (search->openResult(hit.record)) {
        book = app->frame->openBookList().back().frame;
      }
    } else {
      book = app->open(hit.record);
    }
    if (book == nullptr) {
      state.SkipWithError("the book did not open");
      return;
    }
    book->view()->viewport()->repaint();
    state.PauseTiming();
    atHit += state.range(0) != 0 && book->view()->selectionStart() != book->view()->selectionEnd() ? 1 : 0;
    AppSetting::close(book);
    state.ResumeTiming();
  }
  state.counters["found_first"] = static_cast<double>(foundFirst) / static_cast<double>(state.iterations());
  if (state.range(0) != 0 && atHit != state.iterations()) {
    state.SkipWithError("a hit did not open with its words selected");
  }
}

// What the tokenizer alone costs on one thread, the share of the baseline that threads can take.
void BM_TokenizeOneThread(benchmark::State& state) {
  const Corpus* corpus = CorpusOrSkip(state);
  if (corpus == nullptr) {
    return;
  }
  RussianTokenizer tokenizer;
  TokenStream tokens;
  std::size_t count = 0;
  for (auto _ : state) {
    for (const IndexedBook& book : corpus->books) {
      tokens.fill(tokenizer, corpus->text(book.record));
      count += tokens.tokenCount();
    }
  }
  state.counters["tokens_per_byte"] = static_cast<double>(count) / static_cast<double>(corpus->bytes);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus->bytes));
}

// Where the first screen's time goes: its parts, book by book on one thread, in milliseconds a
// query.
void BM_FirstScreenParts(benchmark::State& state) {
  AppSetting* app = AppOrSkip(state);
  if (app == nullptr) {
    return;
  }
  const Corpus& corpus = TheCorpus();
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double search = 0;
  double search1000 = 0;
  double locate = 0;
  double extract = 0;
  double check = 0;
  double ansi = 0;
  double places = 0;
  double ranges = 0;
  double best = 0;
  std::size_t rows = 0;
  std::size_t bytes = 0;
  const std::vector<std::string> queries = Quotations(200, 2, false, 5);
  for (auto _ : state) {
    for (const std::string& q : queries) {
      auto t0 = Clock::now();
      {
        std::vector<FoundBook> found;
        SearchTogether({app->index.get()}, q, false, found);  // as the window asks
      }
      search1000 += ms(Clock::now() - t0);
      t0 = Clock::now();
      const QueryResult result = app->index->search(q, false, 20);
      search += ms(Clock::now() - t0);
      for (const SearchHit& hit : result.hits) {
        const BookRecord* book = corpus.table.find(hit.record);
        RecordingMessageBox messages;
        NoProgress progress;
        auto t = Clock::now();
        const std::optional<BookArchiveLocation> archive = LocateBookArchive(*book, 'D', corpus.drives, messages);
        locate += ms(Clock::now() - t);
        t = Clock::now();
        std::optional<std::string> file =
            archive ? ExtractBookText(*archive, messages, progress, nullptr) : std::nullopt;
        extract += ms(Clock::now() - t);
        if (!file) {
          state.SkipWithError("a book of the first screen did not unpack");
          return;
        }
        t = Clock::now();
        // As the window reads it: in the page the index kept, else the check's.
        const std::optional<TextCodePage> kept = CodePageNamed(app->index->readIn(hit.record));
        const TextCodePage page = kept ? *kept : CheckCodePage(*file, TextCodePage::Dos866).chosen;
        check += ms(Clock::now() - t);
        t = Clock::now();
        const DecodedBook decoded = DecodeBook(std::make_shared<const std::string>(std::move(*file)), page);
        const std::string text = AnsiBookText(*decoded.text, *decoded.characters);
        ansi += ms(Clock::now() - t);
        t = Clock::now();
        const std::vector<HitPlace> hp = app->index->hitPlaces(q, false, hit.record);
        places += ms(Clock::now() - t);
        t = Clock::now();
        const std::vector<TextRange> hr = HitRanges(text, hp);
        ranges += ms(Clock::now() - t);
        t = Clock::now();
        const Snippet s = BestSentence(text, hr);
        best += ms(Clock::now() - t);
        benchmark::DoNotOptimize(s);
        ++rows;
        bytes += text.size();
      }
    }
  }
  const double n = static_cast<double>(queries.size());
  state.counters["search20_ms"] = search / n;
  state.counters["search1000_ms"] = search1000 / n;
  state.counters["locate_ms"] = locate / n;
  state.counters["extract_ms"] = extract / n;
  state.counters["check_ms"] = check / n;
  state.counters["ansi_ms"] = ansi / n;
  state.counters["places_ms"] = places / n;
  state.counters["ranges_ms"] = ranges / n;
  state.counters["best_ms"] = best / n;
  state.counters["rows"] = static_cast<double>(rows) / n;
  state.counters["book_KB"] = static_cast<double>(bytes) / static_cast<double>(rows) / 1024;
}

}  // namespace

BENCHMARK(BM_IndexOneThreadUnpacked)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexArchivesAllCores)
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 4, 1})
    ->Args({1, 2, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenizeOneThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryTwoWords)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryPhrase)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryFirstScreenWithSnippets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstScreenInWindow)->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstScreenParts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenBook)->Arg(0)->Arg(1)->Iterations(24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HitToPainted)->Arg(0)->Arg(1)->Iterations(24)->Unit(benchmark::kMillisecond)->UseRealTime();
