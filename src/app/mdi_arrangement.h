#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QMdiArea;

// Where "tile horizontally" puts n windows in an area: windows one above the other across the
// full width; from four windows on, in floor(sqrt(n)) columns, the later columns taking one
// more window when the count does not divide evenly, so that no window gets too flat.
QList<QRect> TileHorizontally(int count, const QRect& area);

// Where "cascade" puts n windows in an area: each one step down and to the right of the one
// before, from the top left corner, and all of the size the area leaves after the steps. Where
// that would leave a window less than half the area, the steps start again at the corner.
QList<QRect> Cascade(int count, int step, const QRect& area);

// Where "arrange icons" puts minimised windows of the given sizes: in a row along the bottom
// edge from the left, a new row above when the row is full.
QList<QPoint> ArrangeIcons(const QList<QSize>& iconSizes, const QRect& area);

// The window commands on an MDI area: its windows that are neither minimised nor hidden, back
// to their normal state, tiled in creation order or cascaded in stacking order (the active one
// in front, on the last step).
void TileSubWindowsHorizontally(QMdiArea& area);
void CascadeSubWindows(QMdiArea& area);
