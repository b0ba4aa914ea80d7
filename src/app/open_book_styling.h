#pragma once

#include <QColor>
#include <QFont>

class CBookViewFrame;

// A new font and text colour, or a new background, for one open book; its window is repainted
// whole, background included.
void ApplyFontToOpenBook(CBookViewFrame& frame, const QFont& font, const QColor& textColour);
void ApplyBackgroundToOpenBook(CBookViewFrame& frame, const QColor& background);
