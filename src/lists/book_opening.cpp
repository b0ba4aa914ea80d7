#include "lists/book_opening.h"

#include "catalogue/book_table.h"
#include "lists/list_ctrl_sort.h"

#include <QMouseEvent>

std::optional<std::int32_t> BookOfRow(const CListCtrlSort& list, int row, const BookTable* table) {
  if (row < 0 || row >= list.itemCount() || table == nullptr) {
    return std::nullopt;
  }
  const std::int32_t recordIndex = list.itemData(row);
  if (table->find(recordIndex) == nullptr) {
    return std::nullopt;
  }
  return recordIndex;
}

std::optional<int> RowOfDoubleClick(const CListCtrlSort& list, const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) {
    return std::nullopt;
  }
  const QModelIndex hit = list.indexAt(event.position().toPoint());
  if (!hit.isValid()) {
    return std::nullopt;
  }
  return hit.row();
}
