#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class QFont;

// The Windows LOGFONT record with a 32-byte face name in the ANSI code page: 60 bytes, which is
// also how "ViewFont" is stored.
struct LOGFONT {
  std::int32_t lfHeight;
  std::int32_t lfWidth;
  std::int32_t lfEscapement;
  std::int32_t lfOrientation;
  std::int32_t lfWeight;
  std::uint8_t lfItalic;
  std::uint8_t lfUnderline;
  std::uint8_t lfStrikeOut;
  std::uint8_t lfCharSet;
  std::uint8_t lfOutPrecision;
  std::uint8_t lfClipPrecision;
  std::uint8_t lfQuality;
  std::uint8_t lfPitchAndFamily;
  char lfFaceName[32];
};

static_assert(sizeof(LOGFONT) == 60);
static_assert(offsetof(LOGFONT, lfHeight) == 0);
static_assert(offsetof(LOGFONT, lfWidth) == 4);
static_assert(offsetof(LOGFONT, lfEscapement) == 8);
static_assert(offsetof(LOGFONT, lfOrientation) == 12);
static_assert(offsetof(LOGFONT, lfWeight) == 16);
static_assert(offsetof(LOGFONT, lfItalic) == 20);
static_assert(offsetof(LOGFONT, lfUnderline) == 21);
static_assert(offsetof(LOGFONT, lfStrikeOut) == 22);
static_assert(offsetof(LOGFONT, lfCharSet) == 23);
static_assert(offsetof(LOGFONT, lfOutPrecision) == 24);
static_assert(offsetof(LOGFONT, lfClipPrecision) == 25);
static_assert(offsetof(LOGFONT, lfQuality) == 26);
static_assert(offsetof(LOGFONT, lfPitchAndFamily) == 27);
static_assert(offsetof(LOGFONT, lfFaceName) == 28);

inline constexpr std::int32_t FW_NORMAL = 400;
inline constexpr std::int32_t FW_BOLD = 700;
inline constexpr std::uint8_t RUSSIAN_CHARSET = 204;
inline constexpr std::uint8_t OUT_TT_PRECIS = 4;

// The screen resolution that font heights are measured in where the screen gives none.
inline constexpr int kDefaultDotsPerInch = 96;

// 16-unit "Courier", normal weight, Russian character set.
LOGFONT DefaultViewFont();

// The stored form: the fields in order, integers little-endian.
std::array<std::uint8_t, sizeof(LOGFONT)> SerializeLogFont(const LOGFONT& font);
LOGFONT DeserializeLogFont(const std::array<std::uint8_t, sizeof(LOGFONT)>& bytes);

// The face name up to its terminator, or all 32 bytes when a stored record has none.
std::string FaceName(const LOGFONT& font);

// Heights are in pixels, sizes in points, so both directions take the screen's dots per inch.
//
// The font a record stands for: the size in points is the magnitude of lfHeight x -1440 / dpi
// truncated to twips, over 20 (0 keeps Qt's default size); the weight as stored (0 and below are
// normal); italic, underline and strike-out when their bytes are not 0; the face from code page
// 1251, with a fallback that follows the pitch and family. Width, angles, character set,
// precisions and quality play no part.
QFont FontFromLogFont(const LOGFONT& font, int dotsPerInch);

// The font written over a stored record: what the font gives as the record already gives it stays
// byte for byte, so a font read back and written unchanged writes the same record. A new size
// becomes a negative (character) height, a new face is cut to 31 bytes and zero-filled; the
// fields a font does not carry are kept.
LOGFONT LogFontWithFont(const LOGFONT& stored, const QFont& font, int dotsPerInch);
