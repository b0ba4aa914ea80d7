#pragma once

#include "reading/decoded_book.h"

#include <QChar>

#include <array>
#include <cstdint>

class QFont;

// The character a byte of a book's text is drawn as: control characters show as blanks.
QChar DisplayCharOf(unsigned char byte, const CharacterTable& characters = PageCharacters(TextCodePage::Windows1251));

// The horizontal advance of every byte of a book's text in a font, in 1/64 pixel, so that lines
// are measured by table look-ups and in exact integer sums.
class AdvanceTable {
 public:
  static constexpr std::int32_t kUnitsPerPixel = 64;
  static constexpr int kTabColumns = 8;

  // Measured from a font; tabs stop at every eighth space width.
  explicit AdvanceTable(const QFont& font,
                        const CharacterTable& characters = PageCharacters(TextCodePage::Windows1251));
  // Given widths (for layouts that need no font), with the tab stop in units.
  AdvanceTable(const std::array<std::int32_t, 256>& widths, std::int32_t tabStop);

  std::int32_t width(unsigned char ansi) const { return m_widths[ansi]; }
  const std::array<std::int32_t, 256>& widths() const { return m_widths; }
  // The widths of the bytes [from, to) summed, as for a run holding no tab.
  std::int64_t widthOf(const unsigned char* from, const unsigned char* to) const {
    std::int64_t sum = 0;
    for (; from < to; ++from) {
      sum += m_widths[*from];
    }
    return sum;
  }
  std::int32_t tabStop() const { return m_tabStop; }
  // The widest and the narrowest advance of a byte that is no control character (0x20 and up).
  std::int32_t widest() const { return m_widest; }
  std::int32_t narrowest() const { return m_narrowest; }
  // A tab runs from x to the next tab stop; any other byte has its own width.
  std::int64_t advanceAt(unsigned char ansi, std::int64_t x) const {
    return ansi == '\t' ? m_tabStop - x % m_tabStop : m_widths[ansi];
  }

 private:
  std::array<std::int32_t, 256> m_widths{};
  std::int32_t m_tabStop = 1;
  std::int32_t m_widest = 0;
  std::int32_t m_narrowest = 0;

  void findExtremes();
};
