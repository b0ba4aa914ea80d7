#pragma once

#include <QColor>
#include <QList>
#include <QRgb>

// The sixteen colours of the standard Windows palette, which the toolbar bitmap and the icons
// are drawn in.
namespace sixteen {
inline constexpr QRgb Black = 0xFF000000;
inline constexpr QRgb DarkRed = 0xFF800000;
inline constexpr QRgb DarkGreen = 0xFF008000;
inline constexpr QRgb Olive = 0xFF808000;
inline constexpr QRgb DarkBlue = 0xFF000080;
inline constexpr QRgb Purple = 0xFF800080;
inline constexpr QRgb Teal = 0xFF008080;
inline constexpr QRgb Silver = 0xFFC0C0C0;
inline constexpr QRgb Grey = 0xFF808080;
inline constexpr QRgb Red = 0xFFFF0000;
inline constexpr QRgb Green = 0xFF00FF00;
inline constexpr QRgb Yellow = 0xFFFFFF00;
inline constexpr QRgb Blue = 0xFF0000FF;
inline constexpr QRgb Magenta = 0xFFFF00FF;
inline constexpr QRgb Cyan = 0xFF00FFFF;
inline constexpr QRgb White = 0xFFFFFFFF;

inline QList<QRgb> Palette() {
  return {Black, DarkRed, DarkGreen, Olive, DarkBlue, Purple, Teal, Silver,
          Grey, Red, Green, Yellow, Blue, Magenta, Cyan, White};
}
}  // namespace sixteen
