#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// How the bytes of one catalogue field become a value. Both take only the field's bytes and never
// look beyond them; a field cut short by the end of the file is decoded from what is there.

// Trailing blanks go, but the first two bytes always stay, blanks or not. Inline: sorts and
// searches trim a field of every record.
inline std::string_view TrimCharacterField(std::string_view field) {
  // The end of the text: past its last non-blank byte. Fields are mostly padding, so the blanks
  // are skipped eight at a time.
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t end = field.size();
  for (;;) {
    if (end < 8) {
      while (end > 0 && field[end - 1] == ' ') {
        --end;
      }
      break;
    }
    std::uint64_t word;
    std::memcpy(&word, field.data() + end - 8, 8);
    word ^= kBlanks;
    if (word != 0) {
      // The blank bytes after the last non-blank one, counted from the word's far end.
      const int trailing = (std::endian::native == std::endian::little ? std::countl_zero(word)
                                                                        : std::countr_zero(word)) / 8;
      end -= static_cast<std::size_t>(trailing);
      break;
    }
    end -= 8;
  }
  return field.substr(0, std::max(end, std::min<std::size_t>(field.size(), 2)));
}

// Like atol over the field alone: leading white space, an optional sign, then digits up to the
// first other byte; no digits give 0.
std::int32_t ParseNumericField(std::string_view field);
