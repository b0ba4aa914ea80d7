#pragma once

#include <QRect>

class QFontMetrics;
class QWidget;

// Dialog templates give positions in dialog units: a quarter of the font's average character
// width across, an eighth of its height down. This keeps their proportions in any font.
class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics);

  int x(int units) const;
  int y(int units) const;
  QRect rect(int x, int y, int width, int height) const;
  QSize size(int width, int height) const;

  // Places a child at a template rectangle.
  void place(QWidget& child, int x, int y, int width, int height) const;

 private:
  int m_baseX;
  int m_baseY;
};
