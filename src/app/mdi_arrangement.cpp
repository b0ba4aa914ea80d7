/*
 * Computes tiled, cascaded and icon positions for the windows of an MDI area. The geometry
 * functions work on counts, sizes and rectangles alone and return their results in input order.
 * The two functions that take the area collect its shown windows, pass their number and the
 * viewport's rectangle to the geometry, then apply the results by index, so window order decides
 * who gets which place.
 */
#include "app/mdi_arrangement.h"

#include "app/window_memory.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>

namespace {

QList<QMdiSubWindow*> ShownWindows(const QMdiArea& area, QMdiArea::WindowOrder order) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : area.subWindowList(order)) {
    if (!window->isMinimized() && !window->isHidden()) {
      windows.append(window);
    }
  }
  return windows;
}

// Pairs windows and places by index; with no places, as for an empty area, the windows stay as
// they are.
void PlaceWindows(const QList<QMdiSubWindow*>& windows, const QList<QRect>& places) {
  for (qsizetype i = 0; i < windows.size() && i < places.size(); ++i) {
    // A maximized window must leave that state first, for the geometry to apply to it as a normal
    // window.
    if (windows[i]->isMaximized()) {
      windows[i]->showNormal();
    }
    windows[i]->setGeometry(places[i]);
  }
}

}  // namespace

QList<QRect> TileHorizontally(int count, const QRect& area) {
  QList<QRect> rects;
  if (count <= 0 || area.isEmpty()) {
    return rects;
  }
  // Five windows give two columns, the first with two rows and the second with three.
  const int columns = count < 4 ? 1 : static_cast<int>(std::floor(std::sqrt(static_cast<double>(count))));
  const int perColumn = count / columns;
  const int longerColumns = count % columns;  // the last ones take one window more
  int left = area.left();
  for (int column = 0; column < columns; ++column) {
    // Edges come from the whole width, not from a rounded column width, so columns meet without
    // gaps and the last ends at the area's edge.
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

QList<QRect> Cascade(int count, int step, const QRect& area) {
  QList<QRect> rects;
  if (count <= 0 || area.isEmpty()) {
    return rects;
  }
  const int safeStep = std::max(0, step);
  const int smaller = std::min(area.width(), area.height());
  // Steps beyond half the area would leave windows too small to read in.
  const int mostSteps = safeStep > 0 ? smaller / 2 / safeStep : 0;
  const int steps = std::min(count - 1, mostSteps);
  const QSize size(area.width() - steps * safeStep, area.height() - steps * safeStep);
  for (int i = 0; i < count; ++i) {
    // In 800 by 600 with step 30, at most 10 steps fit: windows are 500 by 300, and the twelfth
    // starts again at the corner.
    const int at = (i % (steps + 1)) * safeStep;
    rects.append(QRect(area.topLeft() + QPoint(at, at), size));
  }
  return rects;
}

QList<QPoint> ArrangeIcons(const QList<QSize>& iconSizes, const QRect& area) {
  QList<QPoint> positions;
  int x = area.left();
  // QRect's bottom is its last row inside, hence the one added.
  int rowBottom = area.bottom() + 1;
  int rowHeight = 0;
  for (const QSize& size : iconSizes) {
    // The first icon of a row is placed even when wider than the area.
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

void TileSubWindowsHorizontally(QMdiArea& area) {
  const QList<QMdiSubWindow*> windows = ShownWindows(area, QMdiArea::CreationOrder);
  PlaceWindows(windows, TileHorizontally(static_cast<int>(windows.size()), area.viewport()->rect()));
}

void CascadeSubWindows(QMdiArea& area) {
  // Stacking order runs from bottom to top, so each title bar stays uncovered by the next window.
  const QList<QMdiSubWindow*> windows = ShownWindows(area, QMdiArea::StackingOrder);
  if (windows.isEmpty()) {
    return;
  }
  // The step of the new windows' cascade, so that every title bar shows.
  const int step = CascadeStep(*windows.first());
  PlaceWindows(windows, Cascade(static_cast<int>(windows.size()), step, area.viewport()->rect()));
}
