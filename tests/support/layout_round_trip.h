#pragma once

#include "reading/text_layout.h"

#include <string>

// Empty when the layout shows every character of its text exactly once, in order, leaving out
// only line ends, indents and trailing blanks, and a hyphen where a join says it drops one; and
// when every shown character maps to its file offset and back. Otherwise what is wrong.
std::string LayoutRoundTripFault(const TextLayout& layout);

// Whether two layouts of one text have the same blocks, spans and headings.
bool SameLayout(const TextLayout& a, const TextLayout& b);
