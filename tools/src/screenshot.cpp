// Starts Pagorin for the first time in the current folder (the demo library), lets the windows
// settle and writes a picture of the main window.
//   screenshot OUTPUT.png
#include "app/main_frame.h"
#include "app/reader_app.h"
#include "catalogue/book_table.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot OUTPUT.png\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  int appArgc = 1;
  CReaderApp app(appArgc, argv);
  app.InitInstance();
  // The first start as a reader sees it: the main window on most of the screen, the book list
  // filling it.
  CMainFrame& frame = *app.mainFrame();
  if (app.bookTable().count() == 0) {
    std::fprintf(stderr, "screenshot: no catalogue here\n");
    return 1;
  }

  int status = 0;
  QTimer::singleShot(1500, [&] {
    if (!frame.grab().save(output)) {
      std::fprintf(stderr, "screenshot: cannot write %s\n", argv[1]);
      status = 1;
    }
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
