#pragma once

#include "ui_base/log_font.h"
#include "ui_base/view_settings.h"

class CBookViewFrame;

// A new font and text colour, or a new background, for one open book; its window is repainted
// whole, background included.
void ApplyFontToOpenBook(CBookViewFrame& frame, const LOGFONT& font, COLORREF textColour);
void ApplyBackgroundToOpenBook(CBookViewFrame& frame, COLORREF background);
