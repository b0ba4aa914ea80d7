#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where "tile horizontally" puts n windows in an area: windows one above the other across the
// full width; from four windows on, in floor(sqrt(n)) columns, the later columns taking one
// more window when the count does not divide evenly, so that no window gets too flat.
QList<QRect> TileHorizontally(int count, const QRect& area);

// Where "arrange icons" puts minimised windows of the given sizes: in a row along the bottom
// edge from the left, a new row above when the row is full.
QList<QPoint> ArrangeIcons(const QList<QSize>& iconSizes, const QRect& area);
