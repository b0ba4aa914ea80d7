#pragma once

#include "lists/list_child_frame.h"

class BookTable;
class CHistoryListCtrl;
class ReadingHistory;
class SettingsStore;

// The history window. Closing it signals first (the main frame forgets it), then the window goes
// and deletes itself; the list stores its column widths on the way.
class CHistoryListFrame : public CListChildFrame {
  Q_OBJECT

 public:
  CHistoryListFrame(SettingsStore& settings, ReadingHistory& history, const BookTable& table,
                    QWidget* parent = nullptr);

  CHistoryListCtrl& list() const { return *m_list; }

 signals:
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CHistoryListCtrl* m_list;
};
