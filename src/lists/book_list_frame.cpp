#include "lists/book_list_frame.h"

#include "lists/book_list_columns.h"
#include "lists/book_list_ctrl.h"

#include <QCloseEvent>

CBookListFrame::CBookListFrame(SettingsStore& settings, QWidget* parent)
    : CListChildFrame(parent), m_list(new CBookListCtrl(settings, this)) {
  m_list->SetKeyName(CBookListCtrl::kKeyName);
  m_list->InsertColumns(BookListColumns);
  m_list->setShowSelectionAlways(true);
  attachList(m_list, m_list);
  m_list->show();
  setWindowTitle(QStringLiteral("Список книг"));
}

void CBookListFrame::closeEvent(QCloseEvent* event) {
  event->ignore();  // the close box, the window menu and Ctrl+F4 leave it open
}
