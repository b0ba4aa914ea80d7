/*
 * Turns a double click or an Enter press in a list into its bookChosen signal. The input first
 * gives a row, BookOfRow turns the row into a record index that the table holds, and only such an
 * index is emitted. The result of the Choose functions tells the caller whether the input was used
 * up.
 */
#include "lists/book_opening.h"

#include "catalogue/book_table.h"
#include "lists/list_ctrl_sort.h"

#include <QKeyEvent>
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

bool ChooseBookOfDoubleClick(CListCtrlSort& list, const QMouseEvent& event, const BookTable* table) {
  const auto row = RowOfDoubleClick(list, event);
  if (!row) {
    return false;
  }
  if (const auto recordIndex = BookOfRow(list, *row, table)) {
    emit list.bookChosen(*recordIndex);
  }
  // True even when BookOfRow gave nothing: the click did hit a row.
  return true;
}

bool ChooseBookOfEnter(CListCtrlSort& list, const QKeyEvent& event, const BookTable* table) {
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) {
    return false;
  }
  // With neither a selected nor a current row this is -1, which BookOfRow turns down.
  const int row = list.firstSelectedRow() >= 0 ? list.firstSelectedRow() : list.currentIndex().row();
  const auto recordIndex = BookOfRow(list, row, table);
  if (!recordIndex) {
    return false;
  }
  emit list.bookChosen(*recordIndex);
  return true;
}
