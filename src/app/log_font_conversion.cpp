/*
 * Makes a QFont from a LOGFONT by way of the view's character format, and writes a QFont's choices
 * back over an existing LOGFONT.
 */
#include "app/log_font_conversion.h"

#include "platform/codepage.h"
#include "view/char_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QFont QFontFromLogFont(const LOGFONT& font, int dotsPerInch) {
  QFont result = FontFromCharFormat(CharFormatFromLogFont(font, 0, dotsPerInch));
  // Zero or less becomes normal; other weights are held to the range QFont takes.
  const int weight = font.lfWeight <= 0 ? FW_NORMAL : std::clamp(static_cast<int>(font.lfWeight), 1, 1000);
  result.setWeight(static_cast<QFont::Weight>(weight));
  return result;
}

LOGFONT LogFontFromQFont(const QFont& font, const LOGFONT& base, int dotsPerInch) {
  LOGFONT result = base;
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / std::max(1, dotsPerInch);
  // 12 points at 96 dots per inch give 12 * 96 / 72 = 16, stored as -16.
  result.lfHeight = -static_cast<std::int32_t>(std::lround(points * dotsPerInch / 72.0));
  result.lfWeight = static_cast<std::int32_t>(font.weight());
  result.lfItalic = font.italic() ? 1 : 0;
  result.lfUnderline = font.underline() ? 1 : 0;
  result.lfStrikeOut = font.strikeOut() ? 1 : 0;
  const std::string face = QStringToAnsi(font.family());
  std::memset(result.lfFaceName, 0, sizeof result.lfFaceName);
  // One byte less than the field, so that a long name still ends in a zero.
  std::memcpy(result.lfFaceName, face.data(), std::min(face.size(), sizeof result.lfFaceName - 1));
  return result;
}
