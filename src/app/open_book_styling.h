#pragma once

#include <QColor>
#include <QFont>

class CBookViewFrame;
struct ViewSettings;

// The settings' font and text colour, or their background, for one open book; its window is
// repainted whole, background included. The book is told the fonts a step of the text size would
// give next, so that it measures them ahead.
void ApplyFontToOpenBook(CBookViewFrame& frame, const ViewSettings& settings);
void ApplyBackgroundToOpenBook(CBookViewFrame& frame, const QColor& background);
