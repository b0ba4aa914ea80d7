#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

// The leading decimal integer of a text as atoi reads it: leading white space, one sign, then
// digits; 0 when the text does not begin with a number. A number beyond int is clamped to the
// nearest end and flagged, so that no caller overflows.
struct LeadingInt {
  int value = 0;
  bool outOfRange = false;
};

// Inline: the catalogue load reads three numbers a record with it.
inline LeadingInt ReadLeadingInt(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // Accumulated as a magnitude; one past INT_MAX still fits for INT_MIN.
  constexpr std::int64_t kLimit = static_cast<std::int64_t>(INT_MAX) + 1;
  std::int64_t magnitude = 0;
  bool outOfRange = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (!outOfRange) {
      magnitude = magnitude * 10 + (text[at] - '0');
      outOfRange = magnitude > kLimit;
    }
  }
  LeadingInt result;
  if (negative) {
    result.outOfRange = outOfRange;
    result.value = outOfRange ? INT_MIN : static_cast<int>(-magnitude);
  } else {
    result.outOfRange = outOfRange || magnitude > INT_MAX;
    result.value = result.outOfRange ? INT_MAX : static_cast<int>(magnitude);
  }
  return result;
}
