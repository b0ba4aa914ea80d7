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
