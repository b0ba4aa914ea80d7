#pragma once

#include <cstdint>
#include <string_view>

// The order of list texts (code page 1251): byte by byte, unsigned, with the Latin capitals
// A-Z taken as a-z and nothing else folded, so Cyrillic capitals sort before all small letters.
// A text that begins the other comes first.

inline unsigned char FoldAsciiCapital(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Negative, zero or positive as a is before, equal to or after b.
int CompareAnsiTextFolded(std::string_view a, std::string_view b);

// The first eight folded bytes, big-endian, padded with zero bytes: when two prefixes differ
// they order their texts exactly as CompareAnsiTextFolded does, so most comparisons of a sort
// are one integer comparison.
std::uint64_t FoldedPrefix(std::string_view text);

inline constexpr std::size_t kFoldedPrefixLength = 8;
