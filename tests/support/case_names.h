#pragma once

#include <string>
#include <string_view>

// A text as it can stand in a test's name: letters, digits and UTF-8 letters as they are, a blank
// as '_', every other byte as xHH, so that a parameterised case prints as something readable
// rather than as the bytes of its record.
std::string CaseText(std::string_view text);
