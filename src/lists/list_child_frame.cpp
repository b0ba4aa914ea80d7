/*
 * Ties a sub-window to its list: attachList records the list and its optional command target, and
 * commands and focus are then forwarded to them.
 */
#include "lists/list_child_frame.h"

#include "lists/list_ctrl_sort.h"

CListChildFrame::CListChildFrame(QWidget* parent) : QMdiSubWindow(parent) {}

void CListChildFrame::attachList(CListCtrlSort* list, CommandTarget* listCommands, QWidget* content) {
  m_list = list;
  m_listCommands = listCommands;
  if (listCommands != nullptr) {
    followCommandState(*listCommands);
  }
  // The sub-window keeps it over the whole client area as it is resized.
  setWidget(content != nullptr ? content : list);
  setFocusProxy(list);
}

bool CListChildFrame::handlesCommand(CommandId command) const {
  return m_listCommands != nullptr && m_listCommands->handlesCommand(command);
}

void CListChildFrame::onCommand(CommandId command) {
  // Asks again before forwarding, so a command that the target does not handle is dropped here.
  if (m_listCommands != nullptr && m_listCommands->handlesCommand(command)) {
    m_listCommands->onCommand(command);
  }
}

void CListChildFrame::focusInEvent(QFocusEvent* event) {
  QMdiSubWindow::focusInEvent(event);
  // The list stays null until attachList runs.
  if (m_list != nullptr) {
    m_list->setFocus();
  }
}
