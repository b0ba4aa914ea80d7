#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// The order of list texts (code page 1251): byte by byte, unsigned, with the Latin capitals
// A-Z taken as a-z and nothing else folded, so Cyrillic capitals sort before all small letters.
// A text that begins the other comes first.

inline unsigned char FoldAsciiCapital(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// FoldAsciiCapital on the eight bytes of a word at once.
inline std::uint64_t FoldAsciiCapitals(std::uint64_t bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  const std::uint64_t low = bytes & 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t fromA = low + 0x3F3F3F3F3F3F3F3Full;  // high bit where a byte is 0x41 or more
  const std::uint64_t pastZ = low + 0x2525252525252525ull;  // high bit where a byte is 0x5B or more
  const std::uint64_t capitals = fromA & ~pastZ & ~bytes & kHighBits;
  return bytes | (capitals >> 2);
}

// Up to eight bytes of a text from `at` on, in memory order, zero bytes after its end.
inline std::uint64_t LoadWord(std::string_view text, std::size_t at) {
  std::uint64_t word = 0;
  if (at + 8 <= text.size()) {
    std::memcpy(&word, text.data() + at, 8);  // one load, no call
  } else {
    for (std::size_t i = at; i < text.size(); ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i - at));
    }
  }
  return word;
}

// Negative, zero or positive as a is before, equal to or after b.
int CompareAnsiTextFolded(std::string_view a, std::string_view b);

// Whether the two texts are equal after folding. Inline: a sort calls it once a text.
inline bool EqualAnsiTextFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t at = 0; at < a.size(); at += 8) {
    if (FoldAsciiCapitals(LoadWord(a, at)) != FoldAsciiCapitals(LoadWord(b, at))) {
      return false;
    }
  }
  return true;
}

// The first eight folded bytes, big-endian, padded with zero bytes: when two prefixes differ
// they order their texts exactly as CompareAnsiTextFolded does, so most comparisons are one
// integer comparison.
std::uint64_t FoldedPrefix(std::string_view text);

inline constexpr std::size_t kFoldedPrefixLength = 8;
