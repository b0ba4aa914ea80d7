#pragma once

#include <string>
#include <vector>

// The Russian texts of Debian's fortunes-ru that the letter-pair model was not counted over (it
// was counted over every second file in name order; these are the others), in UTF-8, in name
// order. Empty when the package is not installed.
std::vector<std::string> HeldOutFortuneTexts();

// A UTF-8 text with its Russian (and Latin) small letters made capitals.
std::string UpperCaseUtf8(const std::string& text);
