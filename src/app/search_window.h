#pragma once

#include "app/index_controller.h"
#include "app/recent_book_texts.h"
#include "platform/cancel_signal.h"
#include "platform/drive_table.h"
#include "search/hit_text.h"
#include "search/index_set.h"

#include <QMdiSubWindow>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BookTable;
class CBookView;
class CSearchResultsCtrl;
class QCheckBox;
class QLabel;
class QAction;
class QLineEdit;
class QMainWindow;
class QTimer;
class SettingsStore;

// "Поиск по книгам": a query field searched as the reader types, the switch for the exact form,
// the books found with their best sentence, and how much of the library the indexes hold yet.
// A chosen book opens through the given opening, at its hit with the hit's words selected.
class CSearchWindow : public QMdiSubWindow {
  Q_OBJECT

 public:
  // Opens the book as the book list does; the view it shows it in, or nullptr when abandoned.
  using BookOpening = std::function<CBookView*(std::int32_t record)>;
  static constexpr int kTypingPauseMs = 250;
  // The rows on screen get their snippets first, then the next rows to this many from the top.
  static constexpr std::size_t kSnippetCount = 30;
  // Each snippet waits for its book's unpacking: the first screen's come on several threads.
  static constexpr unsigned kSnippetThreads = 8;

  CSearchWindow(SettingsStore& settings, const BookTable& table, IndexController& indexing, DriveTable drives,
                BookOpening opening, QWidget* parent = nullptr);
  ~CSearchWindow() override;

  QLineEdit& queryField() const { return *m_query; }
  QCheckBox& exactFormSwitch() const { return *m_exactForm; }
  CSearchResultsCtrl& results() const { return *m_results; }
  QLabel& messageLabel() const { return *m_message; }
  QLabel& coverageLabel() const { return *m_coverage; }

  // Runs the query typed so far at once, without waiting for the typing pause.
  void searchNow();
  // Opens a found book at its best hit; false when it did not open.
  bool openResult(std::int32_t record);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct OpenedIndex {
    IndexedDisc where;
    std::unique_ptr<IndexSet> index;
  };
  struct SnippetJob {
    std::uint64_t generation = 0;
    std::size_t result = 0;
    std::int32_t record = 0;
    std::size_t indexSlot = 0;
  };

  void openIndexes();
  void updateCoverage();
  std::vector<TextRange> hitRanges(std::string_view text, std::int32_t record) const;
  void snippetWork();
  // Asks for the snippets of the rows the list shows now, and of a few after them.
  void askSnippetsOnScreen();
  // Asks again, on these drives, for the snippets of the rows that show a note instead.
  void askNotedAgain(const DriveTable& drives);

  const BookTable& m_table;
  IndexController& m_indexing;
  DriveTable m_drives;  // under m_mutex
  BookOpening m_opening;
  QLineEdit* m_query;
  QCheckBox* m_exactForm;
  QLabel* m_message;
  QLabel* m_coverage;
  CSearchResultsCtrl* m_results;
  QTimer* m_typingPause;

  std::vector<OpenedIndex> m_indexes;
  struct FoundPlace {
    std::int32_t record = 0;
    std::size_t indexSlot = 0;
  };
  std::vector<FoundPlace> m_found;  // of the results shown, by their place in the list given
  std::vector<bool> m_asked;        // whose snippet has been asked for
  std::vector<std::size_t> m_noted;  // whose row shows a note of a disc not at hand
  std::string m_ansiQuery;  // of the results shown
  bool m_exact = false;

  // The snippets are cut on threads of their own: each needs its book unpacked.
  std::mutex m_mutex;
  std::condition_variable m_jobsChanged;
  std::deque<SnippetJob> m_jobs;
  std::string m_jobQuery;
  bool m_jobExact = false;
  std::uint64_t m_generation = 0;
  bool m_ending = false;
  CancelSignal m_cancel;
  RecentBookTexts m_recentTexts;
  std::vector<std::thread> m_snippetThreads;
};

// The menu "Поиск" before the window menu: "Поиск по книгам" (Ctrl+Shift+F), which runs `search`,
// and the pause of the indexing.
void InstallSearchMenu(QMainWindow& window, QAction& pauseIndexing, std::function<void()> search);
