#include "search/fts5_glue.h"

#include "search/russian_tokenizer.h"
#include "search/token_stream.h"

#include <sqlite3.h>

#include <algorithm>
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
  return status;
}
