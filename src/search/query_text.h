#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kInvalidQueryMessage = "Неверный запрос";

// The FTS5 expression for what a reader typed (code page 1251). Words, "phrases", prefix*, the
// operators AND, OR, NOT and NEAR(... , N), + and ^ keep their meaning; every other sign is a
// space, so that punctuation copied with a quotation does not make the query fail, and so that
// no column filter can be written. With exactForm each word and phrase asks for the form typed.
// What is still no valid expression (an open quote, a lone NOT) is left for FTS5 to refuse.
std::string Fts5QueryOf(std::string_view ansiQuery, bool exactForm);

// Whether the expression holds no word at all.
bool IsBlankQuery(std::string_view expression);

// As FTS5 reads a bareword of an expression: ASCII letters and digits, '_', 0x1A and every byte of
// a multibyte sign.
inline bool IsFts5BarewordByte(unsigned char c) {
  return (c & 0x80) != 0 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '_' || c == 0x1A;
}
