#include "ui_base/log_font.h"

#include <cstring>

namespace {

void PutInt32(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

std::int32_t GetInt32(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  }
  return static_cast<std::int32_t>(bits);
}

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
