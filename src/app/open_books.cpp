// Opening a book into a window of its own, and taking note of a book window that goes.
#include "app/main_frame.h"
#include "app/open_book_styling.h"
#include "app/reader_keys.h"
#include "app/widget_message_box.h"
#include "app/widget_progress.h"
#include "app/window_icons.h"
#include "catalogue/book_record.h"
#include "history/reading_history.h"
#include "lists/history_list_ctrl.h"
#include "lists/history_list_frame.h"
#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "retrieval/book_extraction.h"
#include "retrieval/disc_location.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <QMdiArea>

#include <algorithm>
#include <memory>

// Gives the history set already, or on first use makes one over the same settings store; m_history
// then points at it, so later calls reach the same object.
ReadingHistory& CMainFrame::readingHistory() {
  if (m_history == nullptr) {
    m_ownHistory = std::make_unique<ReadingHistory>(m_settings);
    m_history = m_ownHistory.get();
  }
  return *m_history;
}

// Gives false before any window is made when the archive is not found or its text cannot be
// extracted. The open book list keeps the address of book, so the record must outlive the window.
bool CMainFrame::OpenBook(const BookRecord& book) {
  WidgetMessageBox messages(this);
  const std::optional<BookArchiveLocation> archive =
      LocateBookArchive(book, static_cast<char>(m_viewSettings.cdDrive), m_driveTableSource(m_settings), messages);
  if (!archive) {
    return false;
  }
  std::optional<std::string> text;
  {
    // The inner scope takes this progress display away before the book's own window is created.
    WidgetProgress unpacking(this);
    text = ExtractBookText(*archive, messages, unpacking);
  }
  if (!text) {
    return false;
  }

  auto* frame = new CBookViewFrame();
  CreateNewChild(frame, WindowIconId::BookView);
  frame->setWindowTitle(AnsiToQString(book.author) + QStringLiteral(": ") + AnsiToQString(book.title));
  ApplyFontToOpenBook(*frame, m_viewSettings.viewFont, m_viewSettings.viewFontColor);
  ApplyBackgroundToOpenBook(*frame, m_viewSettings.viewBkColor);
  {
    WidgetProgress loading(frame);
    frame->LoadText(std::make_shared<const std::string>(std::move(*text)), loading);
  }
  frame->repaint();

  // The stored place in the text wins over the stored line, which holds only at the width and
  // font it was counted at.
  const int line = readingHistory().lookup(book.recordIndex);
  const int firstChar = readingHistory().lookupFirstVisibleChar(book.recordIndex);
  CBookView* view = frame->view();
  // With updates off, the jump to the stored place is not painted on the way; the viewport is
  // asked for a paint once it is there.
  view->setUpdatesEnabled(false);
  // A negative place or one past the end falls back to the line. In a text of 5000 characters,
  // 5000 is still accepted, while 5001 and -1 are not.
  if (firstChar >= 0 && static_cast<std::size_t>(firstChar) <= view->text().size()) {
    view->scrollToChar(firstChar);
  } else {
    view->ScrollToLine(line);
  }
  view->setUpdatesEnabled(true);
  view->viewport()->update();

  m_openBookList.push_back(OpenBookEntry{frame, &book});
  connect(frame, &CBookViewFrame::closing, this, &CMainFrame::OnBookViewClosed);
  InstallTextSizeWheel(*view, *this);
  connect(view, &CBookView::searchFailed, this, &CMainFrame::onSearchFailed);
  frame->setFocus();
  return true;
}

void CMainFrame::OnBookViewClosed(CBookViewFrame* frame, int firstVisibleLine, int firstVisibleChar) {
  const auto entry = std::find_if(m_openBookList.begin(), m_openBookList.end(),
                                  [frame](const OpenBookEntry& e) { return e.frame == frame; });
  // A window no longer listed is ignored, so a second report for it stores nothing.
  if (entry == m_openBookList.end()) {
    return;
  }
  // The place is stored before the history list is refilled, and before the erase, after which
  // entry is no longer valid.
  readingHistory().remember(entry->book->recordIndex, firstVisibleLine, firstVisibleChar);
  if (auto* history = dynamic_cast<CHistoryListFrame*>(m_pHistoryFrame.data())) {
    history->list().Refill();
  }
  m_openBookList.erase(entry);
}

void CMainFrame::closeOpenBooks() {
  // Oldest first, as the windows would go with the main window.
  while (!m_openBookList.empty()) {
    CBookViewFrame* frame = m_openBookList.front().frame;
    // A frame that reports its closing while it is deleted is taken out by OnBookViewClosed, and
    // the size falls, say from 3 to 2. If it is still 3, the entry has to go here, or the loop
    // would delete the same frame again.
    const std::size_t before = m_openBookList.size();
    delete frame;
    if (m_openBookList.size() == before) {
      m_openBookList.erase(m_openBookList.begin());  // it had reported already
    }
  }
}
