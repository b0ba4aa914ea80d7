#include "catalogue/field_decoding.h"

#include <limits>

std::string_view TrimCharacterField(std::string_view field) {
  if (field.empty()) {
    return field;
  }
  std::size_t last = field.size() - 1;
  while (last > 1 && field[last] == ' ') {
    --last;
  }
  return field.substr(0, last + 1);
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
