#pragma once

#include <QIcon>
#include <QRectF>
#include <QRgb>

#include <vector>

// The icons of the main window and of the three kinds of child window, each at 32 x 32 and
// 16 x 16 in sixteen colours.
enum class WindowIconId { MainFrame = 128, BookList = 129, BookView = 130, History = 131 };

QIcon WindowIcon(WindowIconId id);

// What an icon is drawn of, back to front, on a grid of 16 x 16 units: the pixels and the
// scalable icon of the icon theme come from the same shapes.
struct IconShape {
  enum class Kind { Rectangle, Ellipse };
  Kind kind;
  QRectF box;
  QRgb colour;
};
std::vector<IconShape> WindowIconShapes(WindowIconId id);
