#pragma once

#include "view/line_layout.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The lines of one page of a text, laid out from the start of the paragraph that holds the
// page's first character, without the lines before it: what a window shows while the lines of
// the whole text are still being counted.
struct PageLayout {
  LineLayout lines;  // from a paragraph's start; line numbers count from there
  int topLine = 0;   // the page's first line among them
};

// The page whose first line holds topChar, with linesShown lines from there (fewer at the end of
// the text); near the end the page reaches back so that, like the whole layout's, it shows a full
// last page of linesPerPage lines. The fill, if any, is the whole layout's.
PageLayout LayOutPage(std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth,
                      std::size_t topChar, int linesPerPage, int linesShown, const LineFill* fill = nullptr);
