// The full-text index on a synthetic Russian library, each figure beside its baseline in the same
// run: indexing by the background indexer on every core against FTS5 with the same tokenizer on
// one thread over the texts already unpacked; queries as percentiles over a thousand each.
// PAGORIN_SEARCH_CORPUS_MB sets the library's size (64 MB unless told).
#include "platform/codepage.h"
#include "search/background_indexer.h"
#include "search/hit_text.h"
#include "search/search_index.h"
#include "search/token_stream.h"
#include "search/word_folding.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBookBytes = 170 * 1024;  // a mean book of the discs

// The word forms of Debian's Russian fortunes, or syllable words when they are absent.
std::vector<std::string> Vocabulary() {
  std::set<std::string> forms;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/games/fortunes/ru", error)) {
    if (entry.path().extension() != ".u8") {
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string ansi = Utf8ToAnsi(bytes.str());
    ForEachWord(ansi, [&](WordSpan word) {
      if (word.end - word.begin >= 2 && static_cast<unsigned char>(ansi[word.begin]) >= 0xC0) {
        forms.insert(ansi.substr(word.begin, word.end - word.begin));
      }
    });
  }
  if (forms.size() < 1000) {
    static const char* const kSyllables[] = {"ба", "ве", "ги", "до", "жу", "зы", "ка", "ло",
                                             "му", "ны", "по", "ри", "су", "ти", "фа", "хо"};
    for (unsigned i = 0; i < 60000; ++i) {
      std::string word;
      for (unsigned v = i * 2654435761U, n = 0; n < 2 + i % 3; ++n, v >>= 4) {
        word += kSyllables[v & 15];
      }
      forms.insert(Utf8ToAnsi(word));
    }
  }
  std::vector<std::string> shuffled(forms.begin(), forms.end());
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  return shuffled;
}

struct Corpus {
  std::vector<IndexedBook> books;
  std::vector<std::string> texts;
  std::vector<std::vector<WordSpan>> words;
  std::size_t bytes = 0;
};

const Corpus& TheCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    const char* mb = std::getenv("PAGORIN_SEARCH_CORPUS_MB");
    const std::size_t total = static_cast<std::size_t>(mb != nullptr ? std::atol(mb) : 64) << 20;
    const std::vector<std::string> vocabulary = Vocabulary();
    std::vector<double> weights(vocabulary.size());
    for (std::size_t r = 0; r < weights.size(); ++r) {
      weights[r] = 1.0 / static_cast<double>(r + 1);  // Zipf
    }
    std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
    std::mt19937 random(2024);
    for (std::int32_t record = 0; c.bytes < total; ++record) {
      std::string text;
      text.reserve(kBookBytes + 64);
      int inSentence = 0;
      while (text.size() < kBookBytes) {
        std::string word = vocabulary[zipf(random)];
        if (inSentence == 0) {
          word[0] = static_cast<char>(static_cast<unsigned char>(word[0]) & 0xDF);  // capital
        }
        text += word;
        ++inSentence;
        if (inSentence > 6 && random() % 8 == 0) {
          text += random() % 6 == 0 ? ".\r\n" : ". ";
          inSentence = 0;
        } else {
          text += random() % 9 == 0 ? ", " : " ";
        }
      }
      std::vector<WordSpan> spans;
      ForEachWord(text, [&](WordSpan w) { spans.push_back(w); });
      c.books.push_back(IndexedBook{record, "BOOKS\\" + std::to_string(record) + ".RAR",
                                    static_cast<std::int64_t>(text.size()), 1});
      c.bytes += text.size();
      c.words.push_back(std::move(spans));
      c.texts.push_back(std::move(text));
    }
    return c;
  }();
  return corpus;
}

std::uintmax_t IndexBytes(const std::string& path) {
  std::uintmax_t size = 0;
  std::error_code error;
  for (const char* suffix : {"", "-wal"}) {
    const auto part = std::filesystem::file_size(path + suffix, error);
    size += error ? 0 : part;
  }
  return size;
}

void Report(benchmark::State& state, const Corpus& corpus, const std::string& path) {
  state.counters["books"] = static_cast<double>(corpus.books.size());
  state.counters["text_MB"] = static_cast<double>(corpus.bytes) / (1 << 20);
  state.counters["index_share"] = static_cast<double>(IndexBytes(path)) / static_cast<double>(corpus.bytes);
}

// The baseline: FTS5 and the same tokenizer on one thread, the texts already unpacked, in
// transactions of the indexer's size.
void BM_IndexOneThreadUnpacked(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::string path;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    path = dir.file("disc.sqlite");
    SearchIndex::Options options;
    options.exactForms = state.range(0) != 0;  // 0: stems alone, what the exact forms cost
    auto index = std::make_unique<SearchIndex>(path, options);
    state.ResumeTiming();
    std::size_t batch = 0;
    index->begin();
    for (std::size_t i = 0; i < corpus.books.size(); ++i) {
      if (index->add(corpus.books[i], corpus.texts[i]) != WriteStatus::Ok) {
        state.SkipWithError(index->writeError().c_str());
        return;
      }
      batch += corpus.texts[i].size();
      if (batch >= (std::size_t{64} << 20)) {
        index->commit();
        index->begin();
        batch = 0;
      }
    }
    index->commit();
    index->checkpoint();
    state.PauseTiming();
    Report(state, corpus, path);
    index.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.bytes));
}

// The background indexer on every core; its unpacking is a copy of the text.
void BM_BackgroundIndexer(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    const std::string path = dir.file("disc.sqlite");
    SearchIndex::Options forms;
    forms.exactForms = state.range(0) != 0;
    auto index = std::make_unique<SearchIndex>(path, forms);
    BackgroundIndexer::Options options;
    options.lowPriority = false;
    BackgroundIndexer indexer(*index, [&](const IndexedBook& book) -> std::optional<std::string> {
      return corpus.texts[static_cast<std::size_t>(book.record)];
    }, options);
    state.ResumeTiming();
    indexer.start(corpus.books);
    indexer.wait();
    state.PauseTiming();
    if (indexer.progress().status != WriteStatus::Ok || indexer.progress().done != corpus.books.size()) {
      state.SkipWithError("the indexer did not index every book");
      return;
    }
    Report(state, corpus, path);
    state.counters["threads"] = std::thread::hardware_concurrency();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.bytes));
}

struct QueryFixture {
  TempDir dir;
  std::unique_ptr<SearchIndex> index;
};

const SearchIndex& BuiltIndex() {
  static const std::unique_ptr<QueryFixture> fixture = [] {
    auto f = std::make_unique<QueryFixture>();
    const Corpus& corpus = TheCorpus();
    f->index = std::make_unique<SearchIndex>(f->dir.file("disc.sqlite"));
    BackgroundIndexer indexer(*f->index, [&](const IndexedBook& book) -> std::optional<std::string> {
      return corpus.texts[static_cast<std::size_t>(book.record)];
    });
    indexer.start(corpus.books);
    indexer.wait();
    return f;
  }();
  return *fixture->index;
}

// Words that stand side by side somewhere in the library, as a reader would quote them.
std::vector<std::string> Quotations(std::size_t words, bool phrase) {
  const Corpus& corpus = TheCorpus();
  std::mt19937 random(99);
  std::vector<std::string> queries;
  while (queries.size() < 1000) {
    const std::size_t book = random() % corpus.books.size();
    const auto& spans = corpus.words[book];
    const std::size_t at = random() % (spans.size() - words);
    std::string query = phrase ? "\"" : "";
    for (std::size_t w = 0; w < words; ++w) {
      query += (w > 0 ? " " : "") + corpus.texts[book].substr(spans[at + w].begin, spans[at + w].end - spans[at + w].begin);
    }
    queries.push_back(query + (phrase ? "\"" : ""));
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

void BM_QueryTwoWords(benchmark::State& state) {
  const SearchIndex& index = BuiltIndex();
  std::size_t found = 0;
  Percentiles(state, Quotations(2, false), [&](const std::string& q) { found += index.search(q, false, 20).hits.size(); });
  benchmark::DoNotOptimize(found);
}

void BM_QueryPhrase(benchmark::State& state) {
  const SearchIndex& index = BuiltIndex();
  std::size_t found = 0;
  Percentiles(state, Quotations(3, true), [&](const std::string& q) { found += index.search(q, false, 20).hits.size(); });
  benchmark::DoNotOptimize(found);
}

// The first screen: twenty books with the snippet of each one's best sentence, from texts at hand.
void BM_QueryFirstScreenWithSnippets(benchmark::State& state) {
  const SearchIndex& index = BuiltIndex();
  const Corpus& corpus = TheCorpus();
  std::size_t shown = 0;
  Percentiles(state, Quotations(2, false), [&](const std::string& q) {
    for (const SearchHit& hit : index.search(q, false, 20).hits) {
      const std::string& text = corpus.texts[static_cast<std::size_t>(hit.record)];
      const Snippet snippet = BestSentence(text, HitRanges(text, index.hitPlaces(q, false, hit.record)));
      shown += snippet.shown.end - snippet.shown.begin;
    }
  });
  benchmark::DoNotOptimize(shown);
}

}  // namespace

BENCHMARK(BM_IndexOneThreadUnpacked)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundIndexer)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryTwoWords)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryPhrase)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryFirstScreenWithSnippets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// What the tokenizer alone costs on one thread, the share of the baseline that threads can take.
void BM_TokenizeOneThread(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  RussianTokenizer tokenizer(true);
  TokenStream tokens;
  std::size_t count = 0;
  for (auto _ : state) {
    for (const std::string& text : corpus.texts) {
      tokens.fill(tokenizer, text);
      count += tokens.tokenCount();
    }
  }
  state.counters["tokens_per_byte"] = static_cast<double>(count) / static_cast<double>(corpus.bytes);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.bytes));
}

}  // namespace

BENCHMARK(BM_TokenizeOneThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
