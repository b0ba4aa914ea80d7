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

void AddMark(std::vector<IconShape>& shapes, WindowIconId id, QRgb colour) {
  const auto rectangle = [&shapes](double x, double y, double w, double h, QRgb c) {
    shapes.push_back({IconShape::Kind::Rectangle, QRectF(x, y, w, h), c});
  };
  switch (id) {
    case WindowIconId::MainFrame:
      rectangle(6, 4, 6, 2, colour);  // the title label
      break;
    case WindowIconId::BookList:
      for (int row = 0; row < 3; ++row) {
        rectangle(6, 4 + 3 * row, 6, 1, colour);
      }
      break;
    case WindowIconId::BookView:
      rectangle(6, 3, 6, 9, colour);
      for (int row = 0; row < 4; ++row) {
        rectangle(7, 4 + 2 * row, 4, 1, Grey);
      }
      break;
    case WindowIconId::History:
      shapes.push_back({IconShape::Kind::Ellipse, QRectF(5, 3, 8, 8), colour});
      rectangle(8.5, 4, 1, 3.5, Black);
      rectangle(8.5, 6.5, 3, 1, Black);
      break;
  }
}

QPixmap DrawBook(WindowIconId id, int size) {
  const double u = size / 16.0;
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  for (const IconShape& shape : WindowIconShapes(id)) {
    painter.setBrush(QColor(shape.colour));
    const QRectF box(shape.box.x() * u, shape.box.y() * u, shape.box.width() * u, shape.box.height() * u);
    if (shape.kind == IconShape::Kind::Ellipse) {
      painter.drawEllipse(box);
    } else {
      painter.drawRect(box);
    }
  }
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

std::vector<IconShape> WindowIconShapes(WindowIconId id) {
  const IconLook look = LookOf(id);
  std::vector<IconShape> shapes = {
      {IconShape::Kind::Rectangle, QRectF(4, 13, 10, 2), White},  // the pages, seen at the bottom edge
      {IconShape::Kind::Rectangle, QRectF(3, 1, 11, 13), look.cover},
      {IconShape::Kind::Rectangle, QRectF(2, 1, 2, 14), Black},  // the spine
  };
  AddMark(shapes, id, look.mark);
  return shapes;
}
