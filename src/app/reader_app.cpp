#include "app/reader_app.h"

#include "app/main_frame.h"
#include "app/termination_request.h"
#include "app/widget_message_box.h"
#include "app/widget_progress.h"
#include "catalogue/book_table.h"
#include "history/reading_history.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "lists/history_list_frame.h"
#include "platform/qsettings_store.h"

#include <QApplication>

namespace {

CReaderApp* g_theApp = nullptr;

// The book list and history windows of the frame, opening books through it.
void ConnectListWindows(CMainFrame& frame, SettingsStore& settings, ReadingHistory& history, BookTable& table) {
  frame.setReadingHistory(history);
  auto openBook = [&frame](const BookRecord& book) { frame.OpenBook(book); };
  frame.setBookListFactory(
      [&settings, openBook](CMainFrame&) { return new CBookListFrame(settings, openBook); },
      [&table](QMdiSubWindow& window) {
        auto& bookList = static_cast<CBookListFrame&>(window);
        WidgetMessageBox messages(&bookList.list());
        WidgetProgress progress(&bookList);
        bookList.list().LoadCatalogue(table, messages, progress);
      });
  frame.setHistoryFactory([&settings, &history, &table, openBook](CMainFrame& owner) {
    return new CHistoryListFrame(settings, history, table, openBook,
                                 [&owner] { owner.OnHistoryClosed(); });
  });
}

}  // namespace

CReaderApp::CReaderApp(int& argc, char** argv) : m_bookTable(&BookTable::instance()) {
  if (QApplication::instance() == nullptr) {
    m_ownApplication = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  g_theApp = this;
}

CReaderApp::~CReaderApp() {
  delete m_pMainWnd;
  m_pMainWnd = nullptr;
  if (g_theApp == this) {
    g_theApp = nullptr;
  }
}

CReaderApp* CReaderApp::instance() { return g_theApp; }

bool CReaderApp::InitInstance() {
  m_settings = std::make_unique<QSettingsStore>(kRegistryKey, kApplicationName);
  m_history = std::make_unique<ReadingHistory>(*m_settings);

  // The main frame is known before its window exists, so that what runs while it is built can
  // reach it.
  m_pMainWnd = new CMainFrame(*m_settings);
  ConnectListWindows(*m_pMainWnd, *m_settings, *m_history, *m_bookTable);
  if (!m_pMainWnd->LoadFrame()) {
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    return false;
  }
  m_pMainWnd->show();
  m_pMainWnd->repaint();
  // The catalogue is loaded and shown before the first event is handled.
  m_pMainWnd->OnCommand(CommandId::BookList);
  return true;
}

int CReaderApp::ExitInstance(int loopExitCode) { return loopExitCode; }

int CReaderApp::run() {
  if (!InitInstance()) {
    return ExitInstance(0);
  }
  TerminationRequest termination;
  QObject::connect(&termination, &TerminationRequest::requested, m_pMainWnd, &QWidget::close);
  return ExitInstance(QApplication::exec());
}
