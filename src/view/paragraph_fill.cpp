#include "view/paragraph_fill.h"

#include "reading/hyphenation.h"

#include <algorithm>

namespace {

bool IsRussianLetter(char16_t c) { return (c >= u'А' && c <= u'я') || c == u'Ё' || c == u'ё'; }

// Box drawing, blocks and shades, and the ASCII look-alikes that an extraction in 1251 drew them with.
bool DrawsLines(char16_t c) { return (c >= 0x2500 && c <= 0x259F) || c == u'|' || c == u'+' || c == u'='; }

}  // namespace

ParagraphFill::ParagraphFill(const DisplayText& display, const CharacterTable& characters,
                             std::shared_ptr<const Hyphenation> hyphenation)
    : m_sameAsFile(display.sameAsFile()),
      m_paragraphs(display.paragraphs()),
      m_characters(characters),
      m_hyphenation(std::move(hyphenation)) {
  for (std::size_t b = 0; b < 256; ++b) {
    m_letters[b] = IsRussianLetter(characters[b]);
    m_lines[b] = DrawsLines(characters[b]);
  }
}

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
    // Tabs and wide gaps align columns.
    blanks = c == ' ' && inText ? blanks + 1 : 0;
    inText = inText || c != ' ';
    if (c == '\t' || m_lines[c] || blanks > 2) {
      return false;
    }
  }
  return length > kLongerThanScreen;
}

std::uint64_t ParagraphFill::hyphenPoints(std::string_view word) const {
  if (m_hyphenation == nullptr || word.size() > Hyphenation::kMaxWord) {
    return 0;
  }
  char16_t letters[Hyphenation::kMaxWord];
  for (std::size_t k = 0; k < word.size(); ++k) {
    letters[k] = m_characters[static_cast<unsigned char>(word[k])];
  }
  return m_hyphenation->breaks(std::u16string_view(letters, word.size()));
}
