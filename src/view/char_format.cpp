/*
 * Carries a LOGFONT to a QFont in two steps, with a plain CharFormat between them. The first step
 * turns the pixel height into twips at the given resolution and the weight and style fields into
 * effect bits; the second builds the font from the size, effects, face and pitch. Colour and
 * character set travel in the format but do not reach the QFont.
 */
#include "view/char_format.h"

#include "platform/codepage.h"

#include <QFont>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The fallback when the face is not installed follows the LOGFONT's pitch and family.
QFont::StyleHint StyleHintOf(std::uint8_t pitchAndFamily) {
  // The high four bits are tried first and the pitch in the low two decides only when no family
  // matches: 0x11 gives Serif, 0x01 Monospace.
  switch (pitchAndFamily & 0xF0) {
    case 0x10:
      return QFont::Serif;
    case 0x20:
      return QFont::SansSerif;
    case 0x30:
      return QFont::Monospace;
    case 0x40:
      return QFont::Cursive;
    case 0x50:
      return QFont::Fantasy;
    default:
      return (pitchAndFamily & 0x03) == 1 ? QFont::Monospace : QFont::AnyStyle;
  }
}

}  // namespace

CharFormat CharFormatFromLogFont(const LOGFONT& font, COLORREF textColor, int dpiY) {
  CharFormat format;
  format.mask = CharFormat::kMaskSize | CharFormat::kMaskColor | CharFormat::kMaskFace |
                CharFormat::kMaskCharSet | CharFormat::kMaskBold | CharFormat::kMaskItalic |
                CharFormat::kMaskUnderline | CharFormat::kMaskStrikeOut;
  // Only the exact weight counts: 600 or 800 leaves the text regular.
  if (font.lfWeight == FW_BOLD) {
    format.effects |= CharFormat::kEffectBold;
  }
  if (font.lfItalic != 0) {
    format.effects |= CharFormat::kEffectItalic;
  }
  if (font.lfUnderline != 0) {
    format.effects |= CharFormat::kEffectUnderline;
  }
  if (font.lfStrikeOut != 0) {
    format.effects |= CharFormat::kEffectStrikeOut;
  }
  // 64-bit so that no stored height can overflow; the division truncates toward zero.
  const std::int64_t twips = static_cast<std::int64_t>(font.lfHeight) * -1440 / (dpiY > 0 ? dpiY : kDefaultDotsPerInch);
  // At 96 dpi a height of -16 gives 240 twips, which is 12 points; a positive height gives a
  // negative value. The lower bound stops one above the minimum, so that the magnitude still fits
  // 32 bits.
  format.heightTwips = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(twips, std::numeric_limits<std::int32_t>::min() + 1,
                               std::numeric_limits<std::int32_t>::max()));
  format.textColor = textColor;
  format.charSet = font.lfCharSet;
  format.pitchAndFamily = font.lfPitchAndFamily;
  format.faceName = FaceName(font);
  return format;
}

QFont FontFromCharFormat(const CharFormat& format) {
  QFont font(AnsiToQString(format.faceName));
  font.setStyleHint(StyleHintOf(format.pitchAndFamily));
  // A size of 0 keeps the default; a stored size past any screen is held to one that Qt draws.
  constexpr double kLargestPoints = 1000.0;
  const double points = std::abs(static_cast<double>(format.heightTwips)) / 20.0;
  if (points > 0) {
    font.setPointSizeF(std::clamp(points, 1.0, kLargestPoints));
  }
  font.setBold((format.effects & CharFormat::kEffectBold) != 0);
  font.setItalic((format.effects & CharFormat::kEffectItalic) != 0);
  font.setUnderline((format.effects & CharFormat::kEffectUnderline) != 0);
  font.setStrikeOut((format.effects & CharFormat::kEffectStrikeOut) != 0);
  font.setKerning(false);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}
