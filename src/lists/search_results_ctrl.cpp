#include "lists/search_results_ctrl.h"

#include "catalogue/book_table.h"
#include "lists/book_opening.h"
#include "lists/list_columns.h"
#include "lists/list_row_model.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <array>

namespace {

const std::array<ColumnSpec, 6> kSearchResultColumns = {{
    {"Название", kColumnFormatLeft, 250, 0},
    {"Автор", kColumnFormatLeft, 160, 0},
    {"Жанр", kColumnFormatLeft, 100, 0},
    {"Диск", kColumnFormatLeft, 50, 0},
    {"Совпадений", kColumnFormatRight, 80, 1},
    {"Фрагмент", kColumnFormatLeft, 500, 0},
}};

}  // namespace

CSearchResultsCtrl::CSearchResultsCtrl(SettingsStore& settings, const BookTable& table, QWidget* parent)
    : CListCtrlSort(settings, parent), m_table(table) {
  SetKeyName(kKeyName);
  InsertColumns(kSearchResultColumns);
  AddNumericColumn(4);
}

void CSearchResultsCtrl::setResults(const std::vector<Result>& results) {
  deleteAllItems();
  m_rows.clear();
  ListRowModel& rows = rowModel();
  rows.beginAppend(results.size());
  for (const Result& result : results) {
    m_rows.push_back({result.record, std::to_string(result.hits), {}});
    rows.append(result.record);
  }
  rows.endAppend();
}

void CSearchResultsCtrl::setSnippet(std::size_t result, std::string snippet) {
  if (result < m_rows.size()) {
    m_rows[result].snippet = std::move(snippet);
    // The column was fitted while it was empty; once, so that the reader's width then holds.
    if (!m_snippetWidened && columnWidth(kSnippetColumn) < kSnippetWidth) {
      setColumnWidth(kSnippetColumn, kSnippetWidth);
    }
    m_snippetWidened = true;
    viewport()->update();
  }
}

std::string_view CSearchResultsCtrl::cellText(std::int32_t item, int column) const {
  const Row& row = m_rows[static_cast<std::size_t>(item)];
  const BookRecord* book = m_table.find(row.record);
  switch (column) {
    case 0:
      return book != nullptr ? book->title() : std::string_view();
    case 1:
      return book != nullptr ? book->author() : std::string_view();
    case 2:
      return book != nullptr ? book->genre() : std::string_view();
    case 3:
      return book != nullptr ? book->discText() : std::string_view();
    case 4:
      return row.hits;
    case kSnippetColumn:
      return row.snippet;
    default:
      return {};
  }
}

void CSearchResultsCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!ChooseBookOfDoubleClick(*this, *event, &m_table)) {
    CListCtrlSort::mouseDoubleClickEvent(event);
  }
}

void CSearchResultsCtrl::keyPressEvent(QKeyEvent* event) {
  if (!ChooseBookOfEnter(*this, *event, &m_table)) {
    CListCtrlSort::keyPressEvent(event);
  }
}
