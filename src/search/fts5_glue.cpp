#include "search/fts5_glue.h"

#include "search/russian_tokenizer.h"
#include "search/token_stream.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

struct Tokenizer {
  TokenizerContext* context;
  RussianTokenizer words;
};

int CreateTokenizer(void* userData, const char** arguments, int count, Fts5Tokenizer** out) {
  bool exact = false;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(arguments[i], "exact") == 0) {
      exact = true;
    } else {
      return SQLITE_ERROR;
    }
  }
  try {
    *out = reinterpret_cast<Fts5Tokenizer*>(
        new Tokenizer{static_cast<TokenizerContext*>(userData), RussianTokenizer(exact)});
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

void DeleteTokenizer(Fts5Tokenizer* tokenizer) { delete reinterpret_cast<Tokenizer*>(tokenizer); }

int Tokenize(Fts5Tokenizer* handle, void* context, int flags, const char* text, int size,
             int (*token)(void*, int, const char*, int, int, int)) {
  auto* tokenizer = reinterpret_cast<Tokenizer*>(handle);
  const std::string_view view(text != nullptr ? text : "", static_cast<std::size_t>(std::max(size, 0)));
  if ((flags & FTS5_TOKENIZE_DOCUMENT) != 0 && tokenizer->context != nullptr &&
      tokenizer->context->pending != nullptr && view == kPretokenisedText) {
    return tokenizer->context->pending->replay(context, token);
  }
  RussianTokenizer::Mode mode = RussianTokenizer::Mode::Document;
  if ((flags & FTS5_TOKENIZE_QUERY) != 0) {
    mode = (flags & FTS5_TOKENIZE_PREFIX) != 0 ? RussianTokenizer::Mode::PrefixQuery
                                                : RussianTokenizer::Mode::Query;
  }
  try {
    return tokenizer->words.tokenize(view, mode, context, token);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
}

void HitCount(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
              sqlite3_value**) {
  int count = 0;
  const int status = api->xInstCount(fts, &count);
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  sqlite3_result_int(result, count);
}

void HitPositions(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
                  sqlite3_value**) {
  int count = 0;
  int status = api->xInstCount(fts, &count);
  std::vector<std::pair<std::int32_t, std::int32_t>> hits;
  for (int i = 0; status == SQLITE_OK && i < count; ++i) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    status = api->xInst(fts, i, &phrase, &column, &offset);
    if (status == SQLITE_OK) {
      hits.emplace_back(offset, std::max(api->xPhraseSize(fts, phrase), 1));
    }
  }
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  sqlite3_result_blob(result, hits.data(), static_cast<int>(hits.size() * sizeof(hits[0])),
                      SQLITE_TRANSIENT);
}

int CountRow(const Fts5ExtensionApi*, Fts5Context*, void* rows) {
  ++*static_cast<std::int64_t*>(rows);
  return SQLITE_OK;
}

// The statistics of the whole table that ranking needs, as a blob of int64: rows, tokens, then
// the rows that hold each phrase of the query.
void Statistics(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int, sqlite3_value**) {
  sqlite3_int64 rowCount = 0;
  sqlite3_int64 tokens = 0;
  int status = api->xRowCount(fts, &rowCount);
  if (status == SQLITE_OK) {
    status = api->xColumnTotalSize(fts, -1, &tokens);
  }
  std::vector<std::int64_t> numbers{rowCount, tokens};
  for (int phrase = 0; status == SQLITE_OK && phrase < api->xPhraseCount(fts); ++phrase) {
    std::int64_t rows = 0;
    status = api->xQueryPhrase(fts, phrase, &rows, &CountRow);
    numbers.push_back(rows);
  }
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  sqlite3_result_blob(result, numbers.data(), static_cast<int>(numbers.size() * sizeof(numbers[0])), SQLITE_TRANSIENT);
}

// Okapi BM25 as FTS5's bm25() computes it (k1 1.2, b 0.75, the same floor of the inverse
// document frequency, lower is better), but over the statistics given as the argument, in
// Statistics' layout: so that the scores of several tables are of one scale.
void Score(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int count,
           sqlite3_value** arguments) {
  constexpr double k1 = 1.2;
  constexpr double b = 0.75;
  const int phrases = api->xPhraseCount(fts);
  const auto* blob = count > 0 ? static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0])) : nullptr;
  const auto size = count > 0 ? static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])) : 0;
  if (blob == nullptr || size != (2 + static_cast<std::size_t>(phrases)) * sizeof(std::int64_t)) {
    sqlite3_result_error(result, "pagorin_score: statistics of another query", -1);
    return;
  }
  std::vector<std::int64_t> numbers(size / sizeof(std::int64_t));
  std::memcpy(numbers.data(), blob, size);
  std::vector<int> frequency(static_cast<std::size_t>(phrases), 0);
  int hits = 0;
  int status = api->xInstCount(fts, &hits);
  for (int i = 0; status == SQLITE_OK && i < hits; ++i) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    status = api->xInst(fts, i, &phrase, &column, &offset);
    if (status == SQLITE_OK && phrase >= 0 && phrase < phrases) {
      ++frequency[static_cast<std::size_t>(phrase)];
    }
  }
  int length = 0;
  if (status == SQLITE_OK) {
    status = api->xColumnSize(fts, -1, &length);
  }
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  const double rows = static_cast<double>(std::max<std::int64_t>(numbers[0], 1));
  const double averageLength = static_cast<double>(numbers[1]) / rows;
  double score = 0;
  for (std::size_t phrase = 0; phrase < frequency.size(); ++phrase) {
    const double holding = static_cast<double>(numbers[2 + phrase]);
    double idf = std::log((rows - holding + 0.5) / (holding + 0.5));
    idf = idf <= 0.0 ? 1e-6 : idf;
    const double f = frequency[phrase];
    score += idf * (f * (k1 + 1.0)) / (f + k1 * (1.0 - b + b * static_cast<double>(length) / averageLength));
  }
  sqlite3_result_double(result, -score);
}

fts5_api* Fts5Of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

int RegisterSearchFunctions(sqlite3* db, TokenizerContext* context) {
  fts5_api* api = Fts5Of(db);
  if (api == nullptr || api->iVersion < 2) {
    return SQLITE_ERROR;
  }
  fts5_tokenizer tokenizer{&CreateTokenizer, &DeleteTokenizer, &Tokenize};
  int status = api->xCreateTokenizer(api, kTokenizerName, context, &tokenizer, nullptr);
  if (status == SQLITE_OK) {
    status = api->xCreateFunction(api, "pagorin_hits", nullptr, &HitCount, nullptr);
  }
  if (status == SQLITE_OK) {
    status = api->xCreateFunction(api, "pagorin_positions", nullptr, &HitPositions, nullptr);
  }
  if (status == SQLITE_OK) {
    status = api->xCreateFunction(api, "pagorin_statistics", nullptr, &Statistics, nullptr);
  }
  if (status == SQLITE_OK) {
    status = api->xCreateFunction(api, "pagorin_score", nullptr, &Score, nullptr);
  }
  return status;
}
