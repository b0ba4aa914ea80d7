// Starts Pagorin in the current folder (the demo library), opens the largest book of the catalogue
// whose disc is in the drive, lets the windows settle and writes a picture of the main window.
//   screenshot OUTPUT.png
#include "app/main_frame.h"
#include "app/reader_app.h"
#include "catalogue/book_table.h"
#include "retrieval/disc_location.h"
#include "platform/drive_table.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// The biggest book that opens without asking for the other disc.
const BookRecord* ChooseBook(const BookTable& table, const CMainFrame& frame) {
  const DriveTable drives = DriveTable::fromSystem(frame.settings());
  const int discInDrive = ReadDiscNumber(static_cast<char>(frame.viewSettings().cdDrive), drives);
  const BookRecord* chosen = nullptr;
  for (std::int32_t i = 0; i < table.count(); ++i) {
    const BookRecord& book = table[i];
    if ((book.disc == 0 || book.disc == discInDrive) && (chosen == nullptr || book.size > chosen->size)) {
      chosen = &book;
    }
  }
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot OUTPUT.png\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  int appArgc = 1;
  CReaderApp app(appArgc, argv);
  app.InitInstance();
  CMainFrame& frame = *app.mainFrame();
  frame.resize(1100, 720);
  const BookRecord* book = ChooseBook(BookTable::instance(), frame);
  if (book == nullptr || !frame.OpenBook(*book)) {
    std::fprintf(stderr, "screenshot: no book could be opened here\n");
    return 1;
  }
  // The book list beside the book, as a reader would arrange them.
  const QRect area = frame.mdiArea()->viewport()->rect();
  frame.bookListFrame()->setGeometry(0, 0, area.width() * 9 / 20, area.height());
  frame.mdiArea()->activeSubWindow()->setGeometry(area.width() * 9 / 20, 0, area.width() * 11 / 20, area.height());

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
