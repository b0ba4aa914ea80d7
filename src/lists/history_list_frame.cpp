/*
 * Sets up the history window around its list: the constructor configures, attaches and fills the
 * list, and closeEvent announces the closing before the base class handles it.
 */
#include "lists/history_list_frame.h"

#include "lists/list_columns.h"
#include "lists/history_list_ctrl.h"

#include <QCloseEvent>

#include <array>

namespace {

// Only the first column is numeric, so 9 sorts before 10 there.
constexpr std::array<ColumnSpec, 3> kHistoryListColumns = {{
    {"N", kColumnFormatLeft, 70, 1},
    {"Название", kColumnFormatLeft, 350, 0},
    {"Автор", kColumnFormatLeft, 250, 0},
}};

}  // namespace

CHistoryListFrame::CHistoryListFrame(SettingsStore& settings, ReadingHistory& history, const BookTable& table,
                                     QWidget* parent)
    : CListChildFrame(parent), m_list(new CHistoryListCtrl(settings, history, table, this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The key comes before InsertColumns, which ends by restoring the widths stored under it.
  m_list->SetKeyName(CHistoryListCtrl::kKeyName);
  m_list->InsertColumns(kHistoryListColumns);
  m_list->setShowSelectionAlways(false);
  attachList(m_list, m_list);  // shown with the window, which must not show before it is placed
  m_list->Refill();
  setWindowTitle(QStringLiteral("История"));
}

void CHistoryListFrame::closeEvent(QCloseEvent* event) {
  emit closing();
  QMdiSubWindow::closeEvent(event);
}
