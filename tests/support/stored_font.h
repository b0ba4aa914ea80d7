#pragma once

// Stored font records for the tests of the user interface, which check the stored layout.
#include "ui_base/log_font.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The default record with another face (cut to 31 bytes), height and weight.
inline LOGFONT FontNamed(const char* face, std::int32_t height, std::int32_t weight) {
  LOGFONT font = DefaultViewFont();
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
  font.lfHeight = height;
  font.lfWeight = weight;
  return font;
}

// The 60 bytes that are stored for the record.
inline std::vector<std::uint8_t> Bytes(const LOGFONT& font) {
  const auto bytes = SerializeLogFont(font);
  return {bytes.begin(), bytes.end()};
}
