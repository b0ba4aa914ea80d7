#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// The arithmetic of window places and sizes, apart from any widget.

// The window's inner rectangle moved and, where it must, shrunk so that the window with its
// frame lies inside `area` (a screen's available area).
QRect FitInside(const QRect& inner, const QMargins& frame, const QRect& area);

// Where the main window opens the first time: about 80 % of the area, centred in it.
QRect FirstStartPlace(const QRect& area);

// How many cascade steps a new child window leaves room for below and to the right of it.
constexpr int kCascadeRoom = 3;

// The size of a new history or book window in an MDI area: large enough for a full page of
// text, the larger of 2/3 of the area and the book list's size in each direction, yet small
// enough to leave kCascadeRoom cascade steps, so that the windows below show their title bars.
QSize NewChildSize(const QSize& area, const QSize& bookList, int step);

// Where the n-th cascaded window (counted from 0) of that size goes in the area: one step down
// and to the right per window, starting again at the top left where it would leave the area.
QPoint CascadePlace(int index, int step, const QSize& size, const QSize& area);
