#include "view/paragraph_fill.h"

#include "reading/hyphenation.h"

#include <algorithm>

ParagraphFill::ParagraphFill(const DisplayText& display, std::shared_ptr<const Hyphenation> hyphenation)
    : m_sameAsFile(display.sameAsFile()), m_paragraphs(display.paragraphs()), m_hyphenation(std::move(hyphenation)) {}

bool ParagraphFill::fills(std::string_view text, std::size_t paragraphStart) const {
  if (!m_sameAsFile) {
    const auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), paragraphStart,
                                     [](std::size_t at, const auto& range) { return at < range.first; });
    return it != m_paragraphs.begin() && paragraphStart < (it - 1)->second;
  }
  // A line of the file: prose when it is longer than a screen and holds nothing that lines up.
  std::size_t length = 0;
  std::size_t blanks = 0;  // the blanks just before, after the indent
  bool inText = false;
  for (std::size_t i = paragraphStart; i < text.size(); ++i, ++length) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r') {
      break;
    }
    // Tabs and wide gaps align columns; the extraction draws boxes with +, | and =.
    blanks = c == ' ' && inText ? blanks + 1 : 0;
    inText = inText || c != ' ';
    if (c == '\t' || c == '|' || c == '+' || c == '=' || blanks > 2) {
      return false;
    }
  }
  return length > kLongerThanScreen;
}

std::uint64_t ParagraphFill::hyphenPoints(std::string_view word) const {
  return m_hyphenation != nullptr ? m_hyphenation->breaks(word) : 0;
}
