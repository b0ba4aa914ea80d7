#pragma once

#include <string_view>

// The leading decimal integer of a text as atoi reads it: leading white space, one sign, then
// digits; 0 when the text does not begin with a number. A number beyond int is clamped to the
// nearest end and flagged, so that no caller overflows.
struct LeadingInt {
  int value = 0;
  bool outOfRange = false;
};

LeadingInt ReadLeadingInt(std::string_view text);
