#include "catalogue/field_decoding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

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

namespace {

bool IsCWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int32_t ParseNumericField(std::string_view field) {
  std::size_t at = 0;
  while (at < field.size() && IsCWhiteSpace(field[at])) {
    ++at;
  }
  bool negative = false;
  if (at < field.size() && (field[at] == '-' || field[at] == '+')) {
    negative = field[at] == '-';
    ++at;
  }
  // Fields are a few bytes wide; the clamp only keeps a wider one defined.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    value = value * 10 + (field[at] - '0');
    if (value > kLimit) {
      value = kLimit + 1;
    }
  }
  if (negative) {
    value = -value;
  }
  if (value > kLimit) {
    value = kLimit;
  }
  return static_cast<std::int32_t>(value);
}
