/*
 * Shows query results as rows whose snippets may arrive later than the books. setResults fills
 * m_rows and the row model in step, so an item's number is also its index in m_rows and its place
 * in the result list. setSnippet and setNote address that index, whatever the sort order, while
 * the painting delegate starts from a row and reaches the item through rowModel().itemAt. cellText
 * joins both sources: book fields come from the table by record, hits and snippet from m_rows.
 */
#include "lists/search_results_ctrl.h"

#include "catalogue/book_table.h"
#include "lists/book_opening.h"
#include "lists/list_columns.h"
#include "lists/list_row_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <array>

namespace {

// The position here is the column number that cellText switches on. The hits must stay at 4, which
// the constructor marks as numeric, and the snippet at kSnippetColumn.
const std::array<ColumnSpec, 6> kSearchResultColumns = {{
    {"Название", kColumnFormatLeft, 250, 0},
    {"Автор", kColumnFormatLeft, 160, 0},
    {"Жанр", kColumnFormatLeft, 100, 0},
    {"Диск", kColumnFormatLeft, 50, 0},
    {"Совпадений", kColumnFormatRight, 80, 1},
    {"Фрагмент", kColumnFormatLeft, 500, 0},
}};

// The snippet's cell: the style's background and selection, then the text with the query's words
// bold, on one line cut at the cell's edge.
class SnippetDelegate final : public QStyledItemDelegate {
 public:
  // The list is also the delegate's Qt parent and deletes it; setItemDelegateForColumn takes no
  // ownership.
  explicit SnippetDelegate(CSearchResultsCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (m_list.rowHasNote(index.row())) {
      QStyleOptionViewItem note(option);
      note.font.setItalic(true);
      // A selected note keeps the selection's text colour; only an unselected one turns to the
      // placeholder grey.
      if ((note.state & QStyle::State_Selected) == 0) {
        const QPalette::ColorGroup group = (note.state & QStyle::State_Active) != 0 ? QPalette::Active : QPalette::Inactive;
        note.palette.setColor(QPalette::Text, note.palette.color(group, QPalette::PlaceholderText));
      }
      QStyledItemDelegate::paint(painter, note, index);
      return;
    }
    const CSearchResultsCtrl::Marks& marks = m_list.marksOfRow(index.row());
    if (marks.empty()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString text = cell.text;
    // The text is taken out before the style draws, so that the style paints only background and
    // selection; otherwise the plain text would show beneath the bold one.
    cell.text.clear();
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    // Where the style puts the text of an ordinary cell, with its margin.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [begin, end] : marks) {
      // Marks that don't fit the text are dropped whole, not trimmed: in a text of 10 characters
      // {4, 10} is kept, {8, 12} and {3, 3} are skipped.
      if (begin >= 0 && end > begin && end <= text.size()) {
        formats.append({begin, end - begin, bold});
      }
    }
    QTextLayout layout(text, cell.font);
    // The formats go in before the line is laid out, since bold letters change its width.
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1.0e6);  // one line: the cell cuts it
    layout.endLayout();
    const bool selected = (cell.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = (cell.state & QStyle::State_Active) != 0 ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->setClipRect(room);
    painter->setPen(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    layout.draw(painter, QPointF(room.left(), room.top() + (room.height() - line.height()) / 2));
    painter->restore();
  }

 private:
  CSearchResultsCtrl& m_list;
};

}  // namespace

CSearchResultsCtrl::CSearchResultsCtrl(SettingsStore& settings, const BookTable& table, QWidget* parent)
    : CListCtrlSort(settings, parent), m_table(table) {
  SetKeyName(kKeyName);
  InsertColumns(kSearchResultColumns);
  // Hits are kept as text, and compared as text "10" would stand before "9".
  AddNumericColumn(4);
  setItemDelegateForColumn(kSnippetColumn, new SnippetDelegate(*this));
  // The snippet, the longest text, shows as far as the list's right edge.
  setLastColumnFillsRoom(true);
}

// Gives a reference into m_rows, or to a shared empty list for a row out of range, so a caller
// must not hold it across setResults.
const CSearchResultsCtrl::Marks& CSearchResultsCtrl::marksOfRow(int row) const {
  static const Marks none;
  if (row < 0 || row >= itemCount()) {
    return none;
  }
  // After a sort the row and the item differ: if item 7 stands in row 0, row 0 takes the marks of
  // m_rows[7].
  const auto item = static_cast<std::size_t>(rowModel().itemAt(row));
  return item < m_rows.size() ? m_rows[item].marks : none;
}

bool CSearchResultsCtrl::rowHasNote(int row) const {
  if (row < 0 || row >= itemCount()) {
    return false;
  }
  const auto item = static_cast<std::size_t>(rowModel().itemAt(row));
  return item < m_rows.size() && m_rows[item].note;
}

void CSearchResultsCtrl::setResults(const std::vector<Result>& results) {
  // The model lets go of its items before their texts are cleared, because cellText indexes m_rows
  // without a check.
  deleteAllItems();
  m_rows.clear();
  ListRowModel& rows = rowModel();
  rows.beginAppend(results.size());
  for (const Result& result : results) {
    // The entry is stored before the model learns of the item, for the same reason. The hits
    // become a string here because cellText returns a view, which needs storage that outlives the
    // call.
    m_rows.push_back({result.record, std::to_string(result.hits), {}, {}, false});
    rows.append(result.record);
  }
  rows.endAppend();
  // A query typed after a click on a header: the new books come best first, and the header's
  // arrow still says the list is sorted by that column.
  SortAgain();
}

void CSearchResultsCtrl::setNote(std::size_t result, std::string note) {
  if (result < m_rows.size()) {
    m_rows[result].snippet = std::move(note);
    // Marks of an earlier snippet would not fit the note's text.
    m_rows[result].marks.clear();
    m_rows[result].note = true;
    viewport()->update();
  }
}

void CSearchResultsCtrl::setSnippet(std::size_t result, std::string snippet, Marks marks) {
  if (result < m_rows.size()) {
    m_rows[result].snippet = std::move(snippet);
    m_rows[result].marks = std::move(marks);
    m_rows[result].note = false;
    // The column was fitted while it was empty; once, so that the reader's width then holds.
    if (!m_snippetWidened && ownColumnWidth(kSnippetColumn) < kSnippetWidth) {
      setColumnWidth(kSnippetColumn, kSnippetWidth);
    }
    m_snippetWidened = true;
    viewport()->update();
  }
}

std::string_view CSearchResultsCtrl::cellText(std::int32_t item, int column) const {
  // The item must be one that setResults added. If the table has no book for its record, the four
  // book columns are empty, while hits and snippet still show.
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
  // The base class gets the event only when no book was chosen by it; keyPressEvent does the same.
  if (!ChooseBookOfDoubleClick(*this, *event, &m_table)) {
    CListCtrlSort::mouseDoubleClickEvent(event);
  }
}

void CSearchResultsCtrl::keyPressEvent(QKeyEvent* event) {
  if (!ChooseBookOfEnter(*this, *event, &m_table)) {
    CListCtrlSort::keyPressEvent(event);
  }
}
