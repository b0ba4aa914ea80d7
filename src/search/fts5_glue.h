#pragma once

#include <string_view>

struct sqlite3;
class TokenStream;

// What one connection's tokenizers share: a book's tokens made ahead, which the next insert of
// kPretokenisedText hands to FTS5 in place of tokenising it again.
struct TokenizerContext {
  const TokenStream* pending = nullptr;
};

inline constexpr std::string_view kPretokenisedText = "\x1B" "pretokenised";
inline constexpr const char* kTokenizerName = "pagorin_russian";
// The pointer type of the FormQueryPlan that pagorin_forms is given.
inline constexpr const char* kFormPlanPointer = "pagorin_form_plan";

// Registers, on the connection, the tokenizer kTokenizerName (argument "exact": the file keeps
// the endings beside the stems) and the functions pagorin_hits(table), the number of hits in the row, and
// pagorin_positions(table), a blob of int32 pairs (first token position, tokens) in order,
// pagorin_phrase_rows(table), the rows of the table holding each phrase of the query (int64s, at
// the query's first row only, NULL after), and pagorin_row(table), the row's tokens and each
// phrase's hits in it (int32s): what bm25 needs, to score rows of several tables on one scale;
// and pagorin_forms(table, plan, record), the row's hits that a FormQueryPlan keeps.
// Returns an SQLite result code.
int RegisterSearchFunctions(sqlite3* db, TokenizerContext* context);
