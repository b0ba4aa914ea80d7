#include "app/list_windows.h"

#include "app/catalogue_opening.h"
#include "app/main_frame.h"
#include "lists/book_list_frame.h"
#include "lists/history_list_frame.h"

QMdiSubWindow* MakeBookListWindow(CMainFrame& frame) { return new CBookListFrame(frame.settings()); }

QMdiSubWindow* MakeHistoryWindow(CMainFrame& frame) {
  return new CHistoryListFrame(frame.settings(), frame.readingHistory(), frame.bookTable());
}

void LoadBookListWindow(CMainFrame& frame, QMdiSubWindow& window) {
  auto* bookList = qobject_cast<CBookListFrame*>(&window);
  if (bookList == nullptr) {
    return;
  }
  OpenLibraryCatalogue(frame, *bookList, frame.bookTable());
}
