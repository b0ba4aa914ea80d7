#pragma once

#include "reading/decoded_book.h"
#include "view/display_text.h"
#include "view/line_layout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class Hyphenation;

// The lines a book view justifies and hyphenates: those of the paragraphs that the paragraph
// display found; in a text that shows as its file, its lines longer than a DOS screen (80
// columns) with no tab, wide gap or box drawing, which can only be paragraphs. Headings, verse,
// tables and pseudo-graphics keep their lines. Words of Russian letters break where the
// hyphenation allows; without one the lines are only justified.
class ParagraphFill : public LineFill {
 public:
  // A line this long is no line of a DOS screen.
  static constexpr std::size_t kLongerThanScreen = 80;

  // The text's bytes stand for the table's characters.
  ParagraphFill(const DisplayText& display, const CharacterTable& characters,
                std::shared_ptr<const Hyphenation> hyphenation);

  bool fills(std::string_view text, std::size_t paragraphStart) const override;
  std::uint64_t hyphenPoints(std::string_view word) const override;

 private:
  bool m_sameAsFile;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_paragraphs;
  CharacterTable m_characters;
  std::array<bool, 256> m_lines{};  // bytes that draw lines or boxes
  std::shared_ptr<const Hyphenation> m_hyphenation;
};
