// Writes the program's icon into an icon theme folder: export-icons FOLDER gives
// FOLDER/<n>x<n>/apps/pagorin.png for the sizes that desktops look for, and
// FOLDER/scalable/apps/pagorin.svg drawn from the same shapes.
#include "app/window_icons.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// Sharp edges, so that the enlarged icon keeps the look of the pixel drawing.
bool WriteScalableIcon(const QString& path, WindowIconId id) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return false;
  }
  QTextStream out(&file);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\""
      << " shape-rendering=\"crispEdges\">\n";
  for (const IconShape& shape : WindowIconShapes(id)) {
    const QRectF& box = shape.box;
    const QString fill = QColor(shape.colour).name();
    if (shape.kind == IconShape::Kind::Ellipse) {
      out << "  <ellipse cx=\"" << box.center().x() << "\" cy=\"" << box.center().y() << "\" rx=\""
          << box.width() / 2 << "\" ry=\"" << box.height() / 2 << "\" fill=\"" << fill << "\"/>\n";
    } else {
      out << "  <rect x=\"" << box.x() << "\" y=\"" << box.y() << "\" width=\"" << box.width()
          << "\" height=\"" << box.height() << "\" fill=\"" << fill << "\"/>\n";
    }
  }
  out << "</svg>\n";
  out.flush();
  return out.status() == QTextStream::Ok && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: export-icons FOLDER\n");
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int appArgc = 1;
  QGuiApplication application(appArgc, argv);
  const QDir root(QString::fromLocal8Bit(argv[1]));
  const QIcon icon = WindowIcon(WindowIconId::MainFrame);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    // Drawn at 32 x 32 and 16 x 16; larger sizes are those pixels enlarged, without blur.
    const int source = size < 32 ? 16 : 32;
    const QPixmap pixmap = icon.pixmap(source).scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
    if (!root.mkpath(folder) || !pixmap.save(root.filePath(folder + QStringLiteral("/pagorin.png")))) {
      std::fprintf(stderr, "export-icons: cannot write %s\n", qPrintable(root.filePath(folder)));
      return 1;
    }
  }
  const QString scalable = QStringLiteral("scalable/apps");
  if (!root.mkpath(scalable) ||
      !WriteScalableIcon(root.filePath(scalable + QStringLiteral("/pagorin.svg")), WindowIconId::MainFrame)) {
    std::fprintf(stderr, "export-icons: cannot write %s\n", qPrintable(root.filePath(scalable)));
    return 1;
  }
  return 0;
}
