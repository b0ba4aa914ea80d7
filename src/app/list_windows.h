#pragma once

class BookTable;
class QMdiSubWindow;
class ReadingHistory;
class SettingsStore;

// Makes the windows of the Book list and History commands; the main frame adds them to its MDI
// area, and fills a book list (a CBookListFrame) with the catalogue.
class ListWindowFactory {
 public:
  virtual ~ListWindowFactory() = default;
  virtual QMdiSubWindow* makeBookList(SettingsStore& settings) = 0;
  virtual QMdiSubWindow* makeHistory(SettingsStore& settings, ReadingHistory& history, const BookTable& table) = 0;
};

// The program's own: CBookListFrame and CHistoryListFrame.
class ListWindows final : public ListWindowFactory {
 public:
  QMdiSubWindow* makeBookList(SettingsStore& settings) override;
  QMdiSubWindow* makeHistory(SettingsStore& settings, ReadingHistory& history, const BookTable& table) override;
};
