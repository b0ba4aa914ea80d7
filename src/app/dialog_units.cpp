/*
 * Turns template units into pixels with two base sizes measured once from the font; rectangles,
 * sizes and placing all go through x and y, so one rounding holds throughout.
 */
#include "app/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

DialogUnits::DialogUnits(const QFontMetrics& metrics) {
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Rounded the way Windows averages the letters' widths.
  m_baseX = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
  m_baseY = std::max(1, metrics.height());
}

// Multiplied before dividing, to lose less: 7 units at a base of 6 give 42 / 4 = 10.
int DialogUnits::x(int units) const { return units * m_baseX / 4; }
int DialogUnits::y(int units) const { return units * m_baseY / 8; }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  return QRect(x(left), y(top), x(width), y(height));
}

QSize DialogUnits::size(int width, int height) const { return QSize(x(width), y(height)); }

void DialogUnits::place(QWidget& child, int left, int top, int width, int height) const {
  child.setGeometry(rect(left, top, width, height));
}
