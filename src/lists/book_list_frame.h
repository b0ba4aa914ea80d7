#pragma once

#include "lists/list_child_frame.h"

class CBookListCtrl;
class SettingsStore;

// The book list window. It cannot be closed: it goes only with the main window.
class CBookListFrame : public CListChildFrame {
  Q_OBJECT

 public:
  explicit CBookListFrame(SettingsStore& settings, QWidget* parent = nullptr);

  CBookListCtrl& list() const { return *m_list; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CBookListCtrl* m_list;
};
