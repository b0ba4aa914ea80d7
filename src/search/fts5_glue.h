#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3;
class TokenStream;

// What one connection's tokenizers share: a book's tokens made ahead, which the next insert of
// kPretokenisedText hands to FTS5 in place of tokenising it again.
struct TokenizerContext {
  const TokenStream* pending = nullptr;
};

// SQLite's varint, as FTS5 writes its records: seven bits a byte, high bit first, the ninth byte
// whole. Read from [at, end), at left past it; one cut short by end is what its bytes give.
inline std::uint64_t ReadSqliteVarint(const unsigned char*& at, const unsigned char* end) {
  std::uint64_t value = 0;
  for (int n = 0; at < end; ++n) {
    const unsigned char byte = *at++;
    if (n == 8) {
      return (value << 8) | byte;
    }
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      break;
    }
  }
  return value;
}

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
