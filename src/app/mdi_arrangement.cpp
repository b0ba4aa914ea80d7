#include "app/mdi_arrangement.h"

#include <algorithm>
#include <cmath>

QList<QRect> TileHorizontally(int count, const QRect& area) {
  QList<QRect> rects;
  if (count <= 0 || area.isEmpty()) {
    return rects;
  }
  const int columns = count < 4 ? 1 : static_cast<int>(std::floor(std::sqrt(static_cast<double>(count))));
  const int perColumn = count / columns;
  const int longerColumns = count % columns;  // the last ones take one window more
  int left = area.left();
  for (int column = 0; column < columns; ++column) {
    const int right = area.left() + area.width() * (column + 1) / columns;
    const int rows = perColumn + (column >= columns - longerColumns ? 1 : 0);
    for (int row = 0; row < rows; ++row) {
      const int top = area.top() + area.height() * row / rows;
      const int bottom = area.top() + area.height() * (row + 1) / rows;
      rects.append(QRect(left, top, right - left, bottom - top));
    }
    left = right;
  }
  return rects;
}

QList<QPoint> ArrangeIcons(const QList<QSize>& iconSizes, const QRect& area) {
  QList<QPoint> positions;
  int x = area.left();
  int rowBottom = area.bottom() + 1;
  int rowHeight = 0;
  for (const QSize& size : iconSizes) {
    if (x > area.left() && x + size.width() > area.right() + 1) {
      x = area.left();
      rowBottom -= rowHeight;
      rowHeight = 0;
    }
    rowHeight = std::max(rowHeight, size.height());
    positions.append(QPoint(x, rowBottom - size.height()));
    x += size.width();
  }
  return positions;
}
