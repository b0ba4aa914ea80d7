// Writes the program's icon into an icon theme folder: export-icons FOLDER gives
// FOLDER/<n>x<n>/apps/pagorin.png for the sizes that desktops look for.
#include "app/window_icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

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
  return 0;
}
