#pragma once

#include "catalogue/book_table.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class QApplication;
class QTranslator;
class MessageBoxSeam;
class ReadingHistory;
class SettingsStore;

// The application: names the settings store, creates and shows the main window and loads the
// catalogue before the event loop runs.
class CReaderApp {
 public:
  static constexpr const char* kRegistryKey = "Mirostan\\Shelvora 1.0";
  static constexpr const char* kApplicationName = "Pagorin";

  // Uses the running QApplication when there is one (tests), otherwise makes its own. The
  // arguments that are not options name discs (folders or disc images) for this session.
  CReaderApp(int& argc, char** argv);
  ~CReaderApp();
  CReaderApp(const CReaderApp&) = delete;
  CReaderApp& operator=(const CReaderApp&) = delete;

  static CReaderApp* instance();

  // InitInstance, then the event loop; gives the loop's exit code.
  int run();

  // Names the settings store, creates, shows and fills the main window.
  void InitInstance();

  SettingsStore& settings() const { return *m_settings; }
  ReadingHistory& history() const { return *m_history; }
  // The catalogue in memory, which the book list loads and every window refers to.
  BookTable& bookTable() { return m_bookTable; }
  CMainFrame* mainFrame() const { return m_mainFrame; }

 private:
  std::unique_ptr<QApplication> m_ownApplication;
  std::unique_ptr<QTranslator> m_qtTranslations;
  // Where a failed settings write is told; outlives the store's last write.
  std::unique_ptr<MessageBoxSeam> m_settingsMessages;
  std::unique_ptr<SettingsStore> m_settings;
  std::unique_ptr<ReadingHistory> m_history;
  // Outlives the main window, whose windows refer to its records to the end.
  BookTable m_bookTable;
  CMainFrame* m_mainFrame = nullptr;
  std::vector<std::string> m_discArguments;
};
