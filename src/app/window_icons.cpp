/*
 * Builds a window's icon by turning its kind into a file name stem and loading both sizes from the
 * resources.
 */
#include "app/window_icons.h"

#include "app/program_resources.h"

#include <QPixmap>
#include <QString>

namespace {

// Resources :/icons/<stem>-16.png and -32.png; the main window's are the application icon's.
QString StemOf(WindowIconId id) {
  switch (id) {
    case WindowIconId::MainFrame:
      return QStringLiteral("main-frame");
    case WindowIconId::BookList:
      return QStringLiteral("book-list");
    case WindowIconId::BookView:
      return QStringLiteral("book-view");
    case WindowIconId::History:
      return QStringLiteral("history");
  }
  // Reached only by a value outside the enumeration, which gets the main window's icon.
  return QStringLiteral("main-frame");
}

}  // namespace

QIcon WindowIcon(WindowIconId id) {
  UseProgramResources();
  const QString stem = StemOf(id);
  QIcon icon;
  for (int size : {32, 16}) {
    // The stem fills %1 and the size %2: the book list loads :/icons/book-list-32.png, then
    // :/icons/book-list-16.png.
    icon.addPixmap(QPixmap(QStringLiteral(":/icons/%1-%2.png").arg(stem).arg(size)));
  }
  return icon;
}
