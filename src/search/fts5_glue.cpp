#include "search/fts5_glue.h"

#include "search/form_query.h"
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
  // "exact": the table is of a file that keeps the endings beside it; its tokens are stems all the same.
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(arguments[i], "exact") != 0) {
      return SQLITE_ERROR;
    }
  }
  try {
    *out = reinterpret_cast<Fts5Tokenizer*>(new Tokenizer{static_cast<TokenizerContext*>(userData), RussianTokenizer()});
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

// The rows of the whole table that hold each phrase of the query, as a blob of int64, at the
// first row the query gives; NULL at every later one, which ranks by the figures of the first.
void PhraseRows(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int, sqlite3_value**) {
  static char given;
  if (api->xGetAuxdata(fts, 0) != nullptr) {
    sqlite3_result_null(result);
    return;
  }
  std::vector<std::int64_t> numbers;
  int status = SQLITE_OK;
  for (int phrase = 0; status == SQLITE_OK && phrase < api->xPhraseCount(fts); ++phrase) {
    std::int64_t rows = 0;
    status = api->xQueryPhrase(fts, phrase, &rows, &CountRow);
    numbers.push_back(rows);
  }
  if (status == SQLITE_OK) {
    status = api->xSetAuxdata(fts, &given, nullptr);
  }
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  sqlite3_result_blob(result, numbers.data(), static_cast<int>(numbers.size() * sizeof(numbers[0])), SQLITE_TRANSIENT);
}

// What bm25 needs of the row, as a blob of int32: its tokens, then the hits of each phrase.
void RowFigures(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int, sqlite3_value**) {
  const int phrases = api->xPhraseCount(fts);
  std::int32_t numbers[64];
  std::vector<std::int32_t> more;
  std::int32_t* figures = numbers;
  if (phrases + 1 > 64) {
    more.resize(static_cast<std::size_t>(phrases) + 1);
    figures = more.data();
  }
  int length = 0;
  int status = api->xColumnSize(fts, -1, &length);
  figures[0] = length;
  for (int phrase = 0; status == SQLITE_OK && phrase < phrases; ++phrase) {
    Fts5PhraseIter iterator;
    int column = 0;
    int offset = 0;
    std::int32_t hits = 0;
    status = api->xPhraseFirst(fts, phrase, &iterator, &column, &offset);
    if (status == SQLITE_OK && column >= 0 && api->xColumnCount(fts) != 1) {
      for (; column >= 0; api->xPhraseNext(fts, &iterator, &column, &offset)) {
        ++hits;
      }
    } else if (status == SQLITE_OK && column >= 0) {
      // The rest of the hits lie in [a, b) as FTS5 keeps them: a varint for each, and in a table
      // of one column no column marker among them. A varint ends at its byte below 0x80: counted
      // so, a common word's thousands of hits in a book cost no call each.
      hits = 1;
      for (const unsigned char* at = iterator.a; at < iterator.b; ++at) {
        hits += *at < 0x80 ? 1 : 0;
      }
    }
    figures[phrase + 1] = hits;
  }
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  sqlite3_result_blob(result, figures, static_cast<int>((static_cast<std::size_t>(phrases) + 1) * sizeof(std::int32_t)),
                      SQLITE_TRANSIENT);
}

// The positions of a phrase's hits in the row, in order. In a table of one column they are read
// from FTS5's position list itself (varints of the distance to the last one, plus two).
int PhrasePositionsOf(const Fts5ExtensionApi* api, Fts5Context* fts, int phrase, std::vector<std::int32_t>& out) {
  out.clear();
  Fts5PhraseIter iterator;
  int column = 0;
  int offset = 0;
  int status = api->xPhraseFirst(fts, phrase, &iterator, &column, &offset);
  if (status != SQLITE_OK || column < 0) {
    return status;
  }
  out.push_back(offset);
  if (api->xColumnCount(fts) != 1) {
    for (api->xPhraseNext(fts, &iterator, &column, &offset); column >= 0;
         api->xPhraseNext(fts, &iterator, &column, &offset)) {
      out.push_back(offset);
    }
    return SQLITE_OK;
  }
  std::int64_t at = offset;
  for (const unsigned char* byte = iterator.a; byte < iterator.b;) {
    const std::uint64_t value = ReadSqliteVarint(byte, iterator.b);
    if (value < 2) {
      return SQLITE_CORRUPT;  // a column's mark, which a table of one column has none of
    }
    if (value - 2 > static_cast<std::uint64_t>(INT32_MAX - at)) {
      return SQLITE_CORRUPT;
    }
    at += static_cast<std::int64_t>(value - 2);
    out.push_back(static_cast<std::int32_t>(at));
  }
  return SQLITE_OK;
}

// pagorin_forms(table, plan, record): the row's hits tested against the record of its endings, by
// the FormQueryPlan bound as a pointer. NULL when the row does not match; else what the plan wants:
// int32s of its tokens and each leaf's hits, or int32 pairs (first word, words) of each hit.
void FormHits(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int count,
              sqlite3_value** values) {
  auto* plan = count >= 2 ? static_cast<FormQueryPlan*>(sqlite3_value_pointer(values[0], kFormPlanPointer)) : nullptr;
  if (plan == nullptr) {
    sqlite3_result_error(result, "pagorin_forms: no plan", -1);
    return;
  }
  int status = SQLITE_OK;
  if (!plan->phraseRowsKnown) {
    plan->phraseRows.clear();
    for (const int phrase : plan->countedPhrases()) {
      std::int64_t rows = 0;
      if (phrase >= 0 && status == SQLITE_OK) {
        status = api->xQueryPhrase(fts, phrase, &rows, &CountRow);
      }
      plan->phraseRows.push_back(rows);
    }
    plan->phraseRowsKnown = status == SQLITE_OK;
  }
  if (status != SQLITE_OK || plan->want() == FormQueryPlan::Want::PhraseRows) {
    if (status != SQLITE_OK) {
      sqlite3_result_error_code(result, status);
    } else {
      sqlite3_result_null(result);
    }
    return;
  }
  const int phrases = api->xPhraseCount(fts);
  // The plan's buffers, kept from row to row.
  std::vector<std::vector<std::int32_t>>& positions = plan->phrasePositions;
  positions.resize(static_cast<std::size_t>(std::max(phrases, 0)));
  std::vector<bool>& read = plan->phraseRead;
  read.assign(positions.size(), false);
  const auto positionsOf = [&](int phrase) -> const std::vector<std::int32_t>& {
    static const std::vector<std::int32_t> none;
    if (phrase < 0 || phrase >= phrases) {
      return none;
    }
    auto& list = positions[static_cast<std::size_t>(phrase)];
    if (!read[static_cast<std::size_t>(phrase)]) {
      read[static_cast<std::size_t>(phrase)] = true;
      const int got = PhrasePositionsOf(api, fts, phrase, list);
      status = status == SQLITE_OK ? got : status;
    }
    return list;
  };
  int length = 0;
  status = api->xColumnSize(fts, -1, &length);
  // A record of another length is not this book's: none of its words then has a known ending.
  // The blob before its size, as SQLite asks: the arguments of one call have no order.
  const void* record = sqlite3_value_blob(values[1]);
  if (!plan->record.open(record, static_cast<std::size_t>(sqlite3_value_bytes(values[1]))) ||
      plan->record.words() != static_cast<std::uint32_t>(std::max(length, 0))) {
    plan->record.open(nullptr, 0);
  }
  std::vector<std::vector<std::int32_t>>& hits = plan->leafHits;
  const bool matched = status == SQLITE_OK && plan->evaluate(positionsOf, plan->record, hits);
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  if (!matched) {
    sqlite3_result_null(result);
    return;
  }
  std::vector<std::int32_t> numbers;
  if (plan->want() == FormQueryPlan::Want::Places) {
    std::vector<std::pair<std::int32_t, std::int32_t>> places;
    for (std::size_t leaf = 0; leaf < hits.size(); ++leaf) {
      for (const std::int32_t at : hits[leaf]) {
        places.emplace_back(at, static_cast<std::int32_t>(std::max<std::size_t>(plan->leafWords(leaf), 1)));
      }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const auto& [at, words] : places) {
      numbers.push_back(at);
      numbers.push_back(words);
    }
  } else {
    numbers.push_back(length);
    for (const auto& leaf : hits) {
      numbers.push_back(static_cast<std::int32_t>(leaf.size()));
    }
  }
  sqlite3_result_blob(result, numbers.data(), static_cast<int>(numbers.size() * sizeof(std::int32_t)), SQLITE_TRANSIENT);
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
    status = api->xCreateFunction(api, "pagorin_phrase_rows", nullptr, &PhraseRows, nullptr);
  }
  if (status == SQLITE_OK) {
    status = api->xCreateFunction(api, "pagorin_row", nullptr, &RowFigures, nullptr);
  }
  if (status == SQLITE_OK) {
    status = api->xCreateFunction(api, "pagorin_forms", nullptr, &FormHits, nullptr);
  }
  return status;
}
