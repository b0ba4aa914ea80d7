/*
 * Turns a font's fractional advances into whole 1/64-pixel widths, one per byte, and derives the
 * tab stop and extremes from them.
 */
#include "view/advance_table.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

QChar DisplayCharOf(unsigned char byte, const CharacterTable& characters) {
  if (byte < 0x20 || byte == 0x7F) {
    return QChar(u' ');
  }
  return QChar(characters[byte]);
}

AdvanceTable::AdvanceTable(const QFont& font, const CharacterTable& characters) {
  const QFontMetricsF metrics(font);
  for (int byte = 0; byte < 256; ++byte) {
    const qreal advance = metrics.horizontalAdvance(DisplayCharOf(static_cast<unsigned char>(byte), characters));
    // A negative advance is stored as 0; 7.3 pixels become 467 units, rounded from 467.2.
    m_widths[static_cast<std::size_t>(byte)] =
        std::max<std::int32_t>(0, static_cast<std::int32_t>(std::lround(advance * kUnitsPerPixel)));
  }
  // At least 1, since advanceAt() takes x modulo the tab stop.
  m_tabStop = std::max<std::int32_t>(1, kTabColumns * m_widths[' ']);
  findExtremes();
}

AdvanceTable::AdvanceTable(const std::array<std::int32_t, 256>& widths, std::int32_t tabStop)
    : m_widths(widths), m_tabStop(std::max<std::int32_t>(1, tabStop)) {
  findExtremes();
}

// Reads m_widths, so both constructors call it once those are filled.
void AdvanceTable::findExtremes() {
  const auto [narrowest, widest] = std::minmax_element(m_widths.begin() + 0x20, m_widths.end());
  m_narrowest = *narrowest;
  m_widest = *widest;
}
