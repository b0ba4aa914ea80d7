#pragma once

#include <optional>
#include <string>

// A text from one encoding to another through the C library's iconv. A character that the target
// lacks, or a byte sequence the source does not allow, becomes '?'. Nothing when iconv knows
// either encoding not.
std::optional<std::string> Recode(const std::string& text, const char* from, const char* to);
