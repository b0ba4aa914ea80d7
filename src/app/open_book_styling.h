#pragma once

#include <QColor>
#include <QFont>

class CBookViewFrame;
struct ViewSettings;

// The settings' font and text colour for one open book, which repaints what they change (its
// lines and scroll bar, not its window's frame); the book is told the fonts a step of the text
// size would give next, so that it measures them ahead. A new background repaints the window
// whole.
void ApplyFontToOpenBook(CBookViewFrame& frame, const ViewSettings& settings);
void ApplyBackgroundToOpenBook(CBookViewFrame& frame, const QColor& background);
