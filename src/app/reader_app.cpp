#include "app/reader_app.h"

#include "app/main_frame.h"
#include "app/qt_translations.h"
#include "app/start_discs.h"
#include "app/termination_request.h"
#include "app/widget_message_box.h"
#include "app/window_showing.h"
#include "catalogue/book_table.h"
#include "history/reading_history.h"
#include "platform/settings_file_store.h"
#include "retrieval/book_extraction.h"
#include "ui_base/work_pool.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTranslator>

namespace {

CReaderApp* g_theApp = nullptr;

}  // namespace

CReaderApp::CReaderApp(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) {
    m_ownApplication = std::make_unique<QApplication>(argc, argv);
    // Qt's accessibility connects to the session bus when the first label gets its text, and the
    // window's thread waits for the connection (where no bus is known, for an attempt to start
    // one). The connection is made here, on a thread of the pool, while the windows are built.
    RunInWorkPool([] { QDBusConnection::sessionBus(); });
  }
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  m_qtTranslations = LoadQtTranslations();
  // Qt has taken its own options out of argv by now.
  for (int i = 1; i < argc; ++i) {
    m_discArguments.emplace_back(argv[i]);
  }
  g_theApp = this;
}

CReaderApp::~CReaderApp() {
  delete m_mainFrame;
  m_mainFrame = nullptr;
  // What could not be stored meanwhile (another copy held the settings) is tried once more, the
  // books closed with the window included.
  if (m_history != nullptr) {
    m_history->flush();
  }
  if (m_settings != nullptr) {
    m_settings->flush();
  }
  if (g_theApp == this) {
    g_theApp = nullptr;
  }
}

CReaderApp* CReaderApp::instance() { return g_theApp; }

void CReaderApp::InitInstance() {
  auto settings = std::make_unique<SettingsFileStore>(kRegistryKey, kApplicationName);
  // No owner window: the report may come while the main window is being destroyed.
  m_settingsMessages = std::make_unique<WidgetMessageBox>(nullptr);
  settings->setFailureMessages(m_settingsMessages.get());
  m_settings = std::move(settings);
  m_history = std::make_unique<ReadingHistory>(*m_settings);

  // The main frame is known before its window exists, so that what runs while it is built can
  // reach it.
  MainFrameDependencies dependencies;
  dependencies.history = m_history.get();
  const StartDiscs discs = ExamineStartDiscs(m_discArguments, dependencies.driveTableSource(*m_settings));
  if (!discs.letters.empty()) {
    dependencies.sessionDrive = discs.chosen;
    dependencies.driveTableSource = [source = std::move(dependencies.driveTableSource),
                                     discs](const SettingsStore& store) { return WithStartDiscs(source(store), discs); };
  }
  m_mainFrame = new CMainFrame(*m_settings, m_bookTable, std::move(dependencies));
  m_mainFrame->LoadFrame();
  ShowAndKeepShown(*m_mainFrame);
  m_mainFrame->repaint();
  for (const std::string& rejected : discs.rejected) {
    WidgetMessageBox(m_mainFrame).show(RejectedDiscMessage(rejected), "Error", MessageButtons::Ok, MessageOwner::Window);
  }
  // The first book's worker starts while the catalogue loads.
  RunInWorkPool(PrestartBookExtraction);
  // The catalogue is loaded and shown before the first event is handled.
  m_mainFrame->runCommand(CommandId::BookList);
  m_mainFrame->reopenBooks();
}

int CReaderApp::run() {
  // Caught before the catalogue loads, so that the session's end cancels that load too.
  TerminationRequest termination;
  bool endedEarly = false;
  QObject::connect(&termination, &TerminationRequest::requested, &termination, [this, &endedEarly] {
    if (m_mainFrame != nullptr) {
      m_mainFrame->onSessionEnding();
    } else {
      endedEarly = true;
    }
  });
  InitInstance();
  if (endedEarly) {
    m_mainFrame->onSessionEnding();
  }
  return QApplication::exec();
}
