/*
 * Unpacks a COLORREF into an opaque QColor: 0x000080FF gives red 255, green 128, blue 0.
 */
#pragma once

#include "app/view_settings.h"

#include <QColor>

// COLORREF holds 0x00BBGGRR.
inline QColor ColorFromColorRef(COLORREF color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}
