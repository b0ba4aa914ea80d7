#include "app/window_icons.h"

#include "app/sixteen_colours.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

using namespace sixteen;

// Every icon is a closed book seen from the front, its cover in the colour of the window kind;
// the child windows add a mark that tells them apart: lines of a list, a page of text, a clock.
struct IconLook {
  QRgb cover;
  QRgb mark;
};

IconLook LookOf(WindowIconId id) {
  switch (id) {
    case WindowIconId::MainFrame:
      return {DarkRed, Yellow};
    case WindowIconId::BookList:
      return {DarkBlue, White};
    case WindowIconId::BookView:
      return {DarkGreen, White};
    case WindowIconId::History:
      return {Purple, Yellow};
  }
  return {DarkRed, Yellow};
}

void DrawMark(QPainter& painter, WindowIconId id, QRgb colour, int size) {
  const double u = size / 16.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(colour));
  switch (id) {
    case WindowIconId::MainFrame:
      painter.drawRect(QRectF(6 * u, 4 * u, 6 * u, 2 * u));  // the title label
      break;
    case WindowIconId::BookList:
      for (int row = 0; row < 3; ++row) {
        painter.drawRect(QRectF(6 * u, (4 + 3 * row) * u, 6 * u, 1 * u));
      }
      break;
    case WindowIconId::BookView:
      painter.drawRect(QRectF(6 * u, 3 * u, 6 * u, 9 * u));
      painter.setBrush(QColor(Grey));
      for (int row = 0; row < 4; ++row) {
        painter.drawRect(QRectF(7 * u, (4 + 2 * row) * u, 4 * u, 1 * u));
      }
      break;
    case WindowIconId::History:
      painter.drawEllipse(QRectF(5 * u, 3 * u, 8 * u, 8 * u));
      painter.setBrush(QColor(Black));
      painter.drawRect(QRectF(8.5 * u, 4 * u, 1 * u, 3.5 * u));
      painter.drawRect(QRectF(8.5 * u, 6.5 * u, 3 * u, 1 * u));
      break;
  }
}

QPixmap DrawBook(WindowIconId id, int size) {
  const IconLook look = LookOf(id);
  const double u = size / 16.0;
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(White));  // the pages, seen at the bottom edge
  painter.drawRect(QRectF(4 * u, 13 * u, 10 * u, 2 * u));
  painter.setBrush(QColor(look.cover));
  painter.drawRect(QRectF(3 * u, 1 * u, 11 * u, 13 * u));
  painter.setBrush(QColor(Black));  // the spine
  painter.drawRect(QRectF(2 * u, 1 * u, 2 * u, 14 * u));
  DrawMark(painter, id, look.mark, size);
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QIcon WindowIcon(WindowIconId id) {
  QIcon icon;
  icon.addPixmap(DrawBook(id, 32));
  icon.addPixmap(DrawBook(id, 16));
  return icon;
}
