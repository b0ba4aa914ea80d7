#pragma once

#include "ui_base/command_target.h"

#include <QMdiSubWindow>

class CListCtrlSort;

// What both list windows share: the list fills the window, takes the focus that the window gets,
// and is offered every command before the window itself.
class CListChildFrame : public QMdiSubWindow, public CommandTarget {
  Q_OBJECT

 public:
  // The list that fills the window.
  CListCtrlSort* listCtrl() const { return m_list; }

  bool handlesCommand(CommandId command) const override;
  void onCommand(CommandId command) override;

 protected:
  explicit CListChildFrame(QWidget* parent);
  // The list and the commands it takes (nullptr: none); content, when given, fills the window
  // and holds the list.
  void attachList(CListCtrlSort* list, CommandTarget* listCommands, QWidget* content = nullptr);
  void focusInEvent(QFocusEvent* event) override;

 private:
  CListCtrlSort* m_list = nullptr;
  CommandTarget* m_listCommands = nullptr;
};
