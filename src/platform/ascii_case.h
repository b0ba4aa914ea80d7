#pragma once

#include <algorithm>
#include <string_view>

// Equal when only the ASCII capitals A to Z differ from their small letters; every other byte,
// Cyrillic ones included, must be the same.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&fold](char x, char y) { return fold(x) == fold(y); });
}
