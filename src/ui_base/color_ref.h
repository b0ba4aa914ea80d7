/*
 * Converts between QColor and a packed colour with red in the lowest byte: 0x0000FF is red.
 */
#pragma once

#include <QColor>

#include <cstdint>

using COLORREF = std::uint32_t;  // 0x00BBGGRR

inline constexpr COLORREF kBlack = 0x000000;
inline constexpr COLORREF kWhite = 0xFFFFFF;

inline QColor ColorFromColorRef(COLORREF color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

inline COLORREF ColorRefFromQColor(const QColor& colour) {
  // The colour may be held as HSV or another model; its alpha is dropped.
  const QColor rgb = colour.toRgb();
  return static_cast<COLORREF>(rgb.red()) | (static_cast<COLORREF>(rgb.green()) << 8) |
         (static_cast<COLORREF>(rgb.blue()) << 16);
}
