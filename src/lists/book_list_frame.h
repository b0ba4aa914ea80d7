#pragma once

#include "lists/list_child_frame.h"

class CBookListCtrl;
class QLineEdit;
class SettingsStore;

// The book list window: the quick filter's field above the list. It cannot be closed: it goes
// only with the main window.
class CBookListFrame : public CListChildFrame {
  Q_OBJECT

 public:
  explicit CBookListFrame(SettingsStore& settings, QWidget* parent = nullptr);

  CBookListCtrl& list() const { return *m_list; }
  // What is typed here narrows the list at every key; Esc empties it, the arrows and the page
  // keys move in the list, Enter opens the selected book.
  QLineEdit& filterField() const { return *m_filter; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_content;  // the field and the list
  CBookListCtrl* m_list;
  QLineEdit* m_filter;
};
