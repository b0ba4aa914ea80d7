#pragma once

#include "ui_base/log_font.h"
#include "ui_base/view_settings.h"

#include <cstdint>
#include <string>

class QFont;

// The character format that a LOGFONT gives the whole book text: the fields a rich edit control
// takes, so that the rules from a LOGFONT to a format can be checked without a window.
struct CharFormat {
  static constexpr std::uint32_t kSize = 60;
  static constexpr std::uint32_t kMaskSize = 0x80000000;
  static constexpr std::uint32_t kMaskColor = 0x40000000;
  static constexpr std::uint32_t kMaskFace = 0x20000000;
  static constexpr std::uint32_t kMaskCharSet = 0x08000000;
  static constexpr std::uint32_t kMaskBold = 0x00000001;
  static constexpr std::uint32_t kMaskItalic = 0x00000002;
  static constexpr std::uint32_t kMaskUnderline = 0x00000004;
  static constexpr std::uint32_t kMaskStrikeOut = 0x00000008;
  static constexpr std::uint32_t kEffectBold = kMaskBold;
  static constexpr std::uint32_t kEffectItalic = kMaskItalic;
  static constexpr std::uint32_t kEffectUnderline = kMaskUnderline;
  static constexpr std::uint32_t kEffectStrikeOut = kMaskStrikeOut;

  std::uint32_t size = kSize;
  std::uint32_t mask = 0;
  std::uint32_t effects = 0;
  std::int32_t heightTwips = 0;  // negative from a cell height; its magnitude is the size
  std::int32_t offset = 0;
  COLORREF textColor = 0;
  std::uint8_t charSet = 0;
  std::uint8_t pitchAndFamily = 0;
  std::string faceName;  // code page 1251
};

// Width, escapement, orientation, precisions and quality of the LOGFONT play no part.
CharFormat CharFormatFromLogFont(const LOGFONT& font, COLORREF textColor, int dpiY);

// The Qt font for a format: the size in points is the magnitude of the twips over 20. Kerning and
// shaping are off, so that a line's width is the sum of its characters' advances.
QFont FontFromCharFormat(const CharFormat& format);
