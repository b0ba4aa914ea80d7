#include "catalogue/field_decoding.h"

#include "platform/leading_int.h"

#include <algorithm>
#include <bit>
#include <cstring>

std::string_view TrimCharacterField(std::string_view field) {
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

std::int32_t ParseNumericField(std::string_view field) {
  // Fields are a few bytes wide; the clamp only keeps a wider one defined.
  return ReadLeadingInt(field).value;
}
