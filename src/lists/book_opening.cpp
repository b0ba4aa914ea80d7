#include "lists/book_opening.h"

#include "catalogue/book_table.h"
#include "lists/list_ctrl_sort.h"

#include <QMouseEvent>

bool OpenBookOfRow(const CListCtrlSort& list, int row, const BookTable* table, const OpenBookFunction& open) {
  if (row < 0 || row >= list.GetItemCount() || table == nullptr) {
    return false;
  }
  const BookRecord* book = table->find(list.GetItemData(row));
  if (book == nullptr || !open) {
    return false;
  }
  open(*book);
  return true;
}

bool OpenBookOnDoubleClick(const CListCtrlSort& list, const QMouseEvent& event, const BookTable* table,
                           const OpenBookFunction& open) {
  if (event.button() != Qt::LeftButton) {
    return false;
  }
  const QModelIndex hit = list.indexAt(event.position().toPoint());
  if (!hit.isValid()) {
    return false;
  }
  OpenBookOfRow(list, hit.row(), table, open);
  return true;
}
