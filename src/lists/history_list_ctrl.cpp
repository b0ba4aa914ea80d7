/*
 * Turns the stored reading history into list rows. Refill reloads the history and builds m_rows in
 * step with the row model, so that cellText can use the model's item number as an index.
 * Double-clicks and Enter go to the book choosers first and reach the base class only when those
 * decline.
 */
#include "lists/history_list_ctrl.h"

#include "catalogue/book_table.h"
#include "history/reading_history.h"
#include "lists/book_opening.h"
#include "lists/list_row_model.h"

#include <QKeyEvent>
#include <QMouseEvent>

CHistoryListCtrl::CHistoryListCtrl(SettingsStore& settings, ReadingHistory& history, const BookTable& table,
                                   QWidget* parent)
    : CListCtrlSort(settings, parent), m_history(history), m_table(table) {}

void CHistoryListCtrl::Refill() {
  deleteAllItems();
  // The model's items index m_rows, so both are emptied together.
  m_rows.clear();
  m_history.load();
  ListRowModel& rows = rowModel();
  rows.beginAppend(ReadingHistory::kSlotCount);
  const auto& stored = m_history.entries();
  for (int slot = 0; slot < ReadingHistory::kSlotCount; ++slot) {
    const HistoryEntry& entry = stored[static_cast<std::size_t>(slot)];
    if (entry.recordIndex == -1) {
      continue;
    }
    // Kept in a member because cellText returns a view of it.
    m_numberTexts[static_cast<std::size_t>(slot)] = std::to_string(slot + 1);
    const BookRecord* book = m_table.find(entry.recordIndex);
    // Skipped slots make item and slot differ: with only slot 1 unused, slot 2 becomes item 1 yet
    // shows "3".
    m_rows.push_back({slot, book != nullptr ? book->title() : std::string_view(),
                      book != nullptr ? book->author() : std::string_view()});
    rows.append(entry.recordIndex);
  }
  rows.endAppend();
}

std::string_view CHistoryListCtrl::cellText(std::int32_t item, int column) const {
  const Row& row = m_rows[static_cast<std::size_t>(item)];
  switch (column) {
    case 0:
      return m_numberTexts[static_cast<std::size_t>(row.slot)];
    case 1:
      return row.title;
    case 2:
      return row.author;
    default:
      return {};
  }
}

void CHistoryListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!ChooseBookOfDoubleClick(*this, *event, &m_table)) {
    CListCtrlSort::mouseDoubleClickEvent(event);
  }
}

void CHistoryListCtrl::keyPressEvent(QKeyEvent* event) {
  if (!ChooseBookOfEnter(*this, *event, &m_table)) {
    CListCtrlSort::keyPressEvent(event);
  }
}
