#pragma once

#include <string>
#include <string_view>

// Lower-casing in code page 1251: every capital that has its small letter in the code page,
// Latin and Cyrillic (Ё included), the way the system lowercases ANSI texts.
unsigned char AnsiToLower(unsigned char c);
// The whole table, for loops over many bytes.
const unsigned char* AnsiLowerTable();
std::string AnsiLowered(std::string_view text);
// The same table with ё and Ё folded to е too: what the reader means by a word typed either way.
const unsigned char* AnsiLowerYoTable();
