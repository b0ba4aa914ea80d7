/*
 * Computes window rectangles from plain sizes and margins, holding no state.
 */
#include "app/window_geometry.h"

#include <algorithm>

QRect FitInside(const QRect& inner, const QMargins& frame, const QRect& area) {
  const QRect room = area.marginsRemoved(frame);
  // At least 1 x 1 remains, even where the frame leaves no room.
  const QSize size = inner.size().boundedTo(room.size()).expandedTo(QSize(1, 1));
  // QRect::right() is left + width - 1, hence the + 1: in a room from 0 to 999, a width of 800
  // allows x up to 200.
  const int x = std::clamp(inner.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width()));
  const int y = std::clamp(inner.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
  return {QPoint(x, y), size};
}

QRect FirstStartPlace(const QRect& area) {
  const QSize size(area.width() * 4 / 5, area.height() * 4 / 5);
  return {area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
}

QSize NewChildSize(const QSize& area, const QSize& bookList, int step) {
  const QSize most(std::max(1, area.width() - kCascadeRoom * step), std::max(1, area.height() - kCascadeRoom * step));
  // The upper bound comes last and so wins over the book list's size.
  return QSize(area.width() * 2 / 3, area.height() * 2 / 3).expandedTo(bookList).boundedTo(most);
}

QPoint CascadePlace(int index, int step, const QSize& size, const QSize& area) {
  const int room = std::min(area.width() - size.width(), area.height() - size.height());
  // With 100 to spare and a step of 20 there are 6 places, 0 to 100; index 6 starts again at 0.
  const int places = step > 0 && room >= 0 ? room / step + 1 : 1;
  const int at = (index % places) * step;
  return {at, at};
}
