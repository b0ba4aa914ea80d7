#include "view/page_layout.h"

#include "view/parallel_line_layout.h"

#include <algorithm>

namespace {

// The layout grows by this much until it holds the page.
constexpr std::size_t kStride = 16 * 1024;

}  // namespace

PageLayout LayOutPage(std::string_view text, const AdvanceTable& table, std::int64_t wrapWidth,
                      std::size_t topChar, int linesPerPage, int linesShown, const LineFill* fill) {
  topChar = std::min(topChar, text.size());
  linesPerPage = std::max(1, linesPerPage);
  linesShown = std::max(linesPerPage, linesShown);
  std::size_t begin = ParagraphStartBefore(text, topChar);
  std::size_t reachBack = kStride;
  PageLayout page;
  for (;;) {
    LineLayout& lines = page.lines;
    lines.reset(text, table, wrapWidth, begin, fill);
    // The last line may still grow while text follows: only the lines before it are final.
    const auto holdsThePage = [&] {
      return lines.end() > topChar && lines.lineCount() > lines.lineFromChar(static_cast<int>(topChar)) + linesShown;
    };
    while (lines.end() < text.size() && !holdsThePage()) {
      lines.extend(lines.end() + kStride);
    }
    const int top = lines.lineFromChar(static_cast<int>(topChar));
    const bool atTheEnd = lines.end() == text.size();
    if (!atTheEnd || lines.lineCount() - top >= linesPerPage) {
      page.topLine = top;
      return page;
    }
    if (begin == 0) {
      // The whole text from its start: the last page, as the whole layout holds it.
      page.topLine = std::max(0, std::min(top, lines.lineCount() - linesPerPage));
      return page;
    }
    if (lines.lineCount() >= linesPerPage) {
      page.topLine = lines.lineCount() - linesPerPage;
      return page;
    }
    // Too few lines before the end: start some paragraphs earlier.
    begin = ParagraphStartBefore(text, begin > reachBack ? begin - reachBack : 0);
    reachBack *= 2;
  }
}
