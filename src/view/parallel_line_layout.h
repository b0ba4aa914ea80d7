#pragma once

#include "view/line_layout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The processors this process may run on, at least 1.
int LayoutThreadCount();

// Where a layout may be cut at or after a position: just after the next paragraph break (after
// the LF of a CR LF), or the end of the text.
std::size_t NextParagraphStart(std::string_view text, std::size_t from);
// The start of the paragraph that holds a position: just after the break before it, or 0.
std::size_t ParagraphStartBefore(std::string_view text, std::size_t position);

// With the paragraphs' widths known a paragraph that fits costs a few steps: a book of such lines
// is worth fewer threads than its length, foretold from a sample of its paragraphs (those that
// fit, the characters of those to wrap). At most threads, at least 1; threads without widths.
int LayoutThreadsWorthIt(const ParagraphWidths* widths, std::size_t textSize, std::int64_t wrapWidth, int threads);

// Below this a piece costs less to wrap than a thread to start.
inline constexpr std::size_t kMinLayoutPiece = 128 * 1024;

// Lays the whole text out as LineLayout::layOut does, with the same lines, on up to threads
// threads: the text is cut at paragraph ends into pieces of about minPiece characters or more,
// the pieces are wrapped at once and their lines joined. Gives false, with the layout
// incomplete, when cancel was set before it ended. The fill and the widths, if any, are the
// layout's (see LineLayout::reset).
bool LayOutInParallel(LineLayout& layout, std::string_view text, const AdvanceTable& table,
                      std::int64_t wrapWidth, int threads, const std::atomic<bool>* cancel = nullptr,
                      std::size_t minPiece = kMinLayoutPiece, const LineFill* fill = nullptr,
                      const ParagraphWidths* widths = nullptr);
