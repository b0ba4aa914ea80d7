/*
 * Converts a font between three forms: the 60 stored bytes, the LOGFONT record and the QFont that
 * Qt draws with. Reading goes from bytes to record to QFont; writing lays a QFont over the old
 * record and turns the result into bytes again. The functions share no state, but both directions
 * must be given the same dots per inch, or an unchanged font looks resized when it is written.
 */
#include "ui_base/log_font.h"

#include "platform/codepage.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Shifting an unsigned copy gives the same byte order on any processor, for negative values too:
// -16 is 0xFFFFFFF0 and is stored as F0 FF FF FF.
void PutInt32(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

std::int32_t GetInt32(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    // Widened before the shift: a byte would be promoted to a signed int, which a top byte of 0x80
    // or more overflows when shifted by 24.
    bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  }
  return static_cast<std::int32_t>(bits);
}

// The fallback when the face is not installed follows the record's pitch and family.
QFont::StyleHint StyleHintOf(std::uint8_t pitchAndFamily) {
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
      // Without a known family the pitch in the low two bits decides: 0x01 asks for a monospaced
      // face, 0x02 for no style.
      return (pitchAndFamily & 0x03) == 1 ? QFont::Monospace : QFont::AnyStyle;
  }
}

// Keeps zero and negative resolutions out of the division in FontFromLogFont.
int DotsPerInchOrDefault(int dotsPerInch) { return dotsPerInch > 0 ? dotsPerInch : kDefaultDotsPerInch; }

}  // namespace

LOGFONT DefaultViewFont() {
  LOGFONT font{};
  font.lfHeight = 16;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = RUSSIAN_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  std::memcpy(font.lfFaceName, "Courier", sizeof "Courier");
  return font;
}

std::array<std::uint8_t, sizeof(LOGFONT)> SerializeLogFont(const LOGFONT& font) {
  std::array<std::uint8_t, sizeof(LOGFONT)> bytes{};
  const std::int32_t integers[] = {font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation,
                                   font.lfWeight};
  for (int i = 0; i < 5; ++i) {
    PutInt32(&bytes[static_cast<std::size_t>(4 * i)], integers[i]);
  }
  // These eight bytes fill offsets 20 to 27 and the face name 28 to 59, so their order must match
  // DeserializeLogFont.
  const std::uint8_t smalls[] = {font.lfItalic,     font.lfUnderline,     font.lfStrikeOut,
                                 font.lfCharSet,    font.lfOutPrecision,  font.lfClipPrecision,
                                 font.lfQuality,    font.lfPitchAndFamily};
  std::memcpy(&bytes[20], smalls, sizeof smalls);
  std::memcpy(&bytes[28], font.lfFaceName, sizeof font.lfFaceName);
  return bytes;
}

LOGFONT DeserializeLogFont(const std::array<std::uint8_t, sizeof(LOGFONT)>& bytes) {
  LOGFONT font{};
  font.lfHeight = GetInt32(&bytes[0]);
  font.lfWidth = GetInt32(&bytes[4]);
  font.lfEscapement = GetInt32(&bytes[8]);
  font.lfOrientation = GetInt32(&bytes[12]);
  font.lfWeight = GetInt32(&bytes[16]);
  font.lfItalic = bytes[20];
  font.lfUnderline = bytes[21];
  font.lfStrikeOut = bytes[22];
  font.lfCharSet = bytes[23];
  font.lfOutPrecision = bytes[24];
  font.lfClipPrecision = bytes[25];
  font.lfQuality = bytes[26];
  font.lfPitchAndFamily = bytes[27];
  std::memcpy(font.lfFaceName, &bytes[28], sizeof font.lfFaceName);
  return font;
}

std::string FaceName(const LOGFONT& font) {
  return std::string(font.lfFaceName, ::strnlen(font.lfFaceName, sizeof font.lfFaceName));
}

QFont FontFromLogFont(const LOGFONT& font, int dotsPerInch) {
  QFont result(AnsiToQString(FaceName(font)));
  result.setStyleHint(StyleHintOf(font.lfPitchAndFamily));
  // 64-bit so that no stored height can overflow; the division truncates toward zero, to twips.
  const std::int64_t twips = static_cast<std::int64_t>(font.lfHeight) * -1440 / DotsPerInchOrDefault(dotsPerInch);
  // A size past any screen is held to one that Qt draws.
  constexpr double kLargestPoints = 1000.0;
  // A height of 16 at 96 dpi gives -240 twips, so 12 points; -13 gives 195 twips, so 9.75 points.
  const double points = std::abs(static_cast<double>(twips)) / 20.0;
  if (points > 0) {
    // The lower bound catches tiny heights: 1 pixel at 96 dpi is 0.75 points and becomes 1.
    result.setPointSizeF(std::clamp(points, 1.0, kLargestPoints));
  }
  const int weight = font.lfWeight <= 0 ? FW_NORMAL : std::min(static_cast<int>(font.lfWeight), 1000);
  result.setWeight(static_cast<QFont::Weight>(weight));
  result.setItalic(font.lfItalic != 0);
  result.setUnderline(font.lfUnderline != 0);
  result.setStrikeOut(font.lfStrikeOut != 0);
  return result;
}

// Compares the font with what the stored record converts to, not with the record's own fields,
// because the conversion loses the sign of the height, the twip fractions and the exact flag
// bytes. Only a real difference replaces a field.
LOGFONT LogFontWithFont(const LOGFONT& stored, const QFont& font, int dotsPerInch) {
  const int dpi = DotsPerInchOrDefault(dotsPerInch);
  const QFont given = FontFromLogFont(stored, dpi);
  LOGFONT result = stored;
  if (font.pointSizeF() != given.pointSizeF()) {
    // A QFont sized in pixels reports a point size of -1, so its pixel size is converted instead.
    // At 96 dpi, 15 points become a height of -20.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / dpi;
    result.lfHeight = -static_cast<std::int32_t>(std::lround(points * dpi / 72.0));
  }
  if (font.weight() != given.weight()) {
    result.lfWeight = static_cast<std::int32_t>(font.weight());
  }
  // An unchanged flag keeps its byte, so a stored 0xFF is not turned into 1.
  const auto flag = [](bool on, bool was, std::uint8_t byte) -> std::uint8_t {
    return on == was ? byte : static_cast<std::uint8_t>(on ? 1 : 0);
  };
  result.lfItalic = flag(font.italic(), given.italic(), stored.lfItalic);
  result.lfUnderline = flag(font.underline(), given.underline(), stored.lfUnderline);
  result.lfStrikeOut = flag(font.strikeOut(), given.strikeOut(), stored.lfStrikeOut);
  if (font.family() != given.family()) {
    const std::string face = QStringToAnsi(font.family());
    // Cleared first so that no tail of a longer old name remains and the last byte stays a
    // terminator.
    std::memset(result.lfFaceName, 0, sizeof result.lfFaceName);
    std::memcpy(result.lfFaceName, face.data(), std::min(face.size(), sizeof result.lfFaceName - 1));
  }
  return result;
}
