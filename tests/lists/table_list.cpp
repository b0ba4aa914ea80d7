/*
 * Implements the list that the tests fill by hand, and the helpers that click, locate and inspect
 * its header. Texts arrive as UTF-8, are stored in code page 1251 and reach the list through
 * cellText, while the row model keeps the order and each row's data. The helpers work on the shown
 * widget, so clicks and pictures depend on its real geometry.
 */
#include "table_list.h"

#include "lists/list_row_model.h"
#include "lists/sort_header_ctrl.h"
#include "platform/codepage.h"

#include <QImage>
#include <QRect>
#include <QTest>

TableList::TableList(SettingsStore& settings, std::vector<ColumnSpec> columns, std::string keyName)
    : CListCtrlSort(settings) {
  SetKeyName(keyName);
  InsertColumns(columns);
  // The clicks and grabbed pictures need a laid-out header, so the list gets a size and is shown
  // at once.
  resize(640, 400);
  show();
}

void TableList::clearRows() {
  // The rows go before their texts, so no row is left whose item has no entry in m_cells.
  deleteAllItems();
  m_cells.clear();
}

void TableList::addRow(const std::vector<std::string>& utf8Cells, std::int32_t value) {
  std::vector<std::string> ansi;
  for (const std::string& cell : utf8Cells) {
    ansi.push_back(Utf8ToAnsi(cell));
  }
  // The texts go in before the row that refers to them. A deque doesn't move its elements on
  // push_back, so views that cellText gave out earlier stay valid.
  m_cells.push_back(std::move(ansi));
  rowModel().appendItem(value);
}

std::vector<std::string> TableList::columnTexts(int column) const {
  std::vector<std::string> texts;
  for (int row = 0; row < itemCount(); ++row) {
    texts.push_back(AnsiToUtf8(itemText(row, column)));
  }
  return texts;
}

std::vector<std::int32_t> TableList::dataInRowOrder() const {
  std::vector<std::int32_t> values;
  for (int row = 0; row < itemCount(); ++row) {
    values.push_back(itemData(row));
  }
  return values;
}

std::string_view TableList::cellText(std::int32_t item, int column) const {
  // The item is the position in m_cells, not the row's data: the fixture's third row is item 2
  // with data 102. It is not range-checked, unlike the column: a row of three cells gives an empty
  // text for column 3.
  const std::vector<std::string>& cells = m_cells[static_cast<std::size_t>(item)];
  return static_cast<std::size_t>(column) < cells.size() ? std::string_view(cells[static_cast<std::size_t>(column)])
                                                         : std::string_view();
}

QRect HeaderItemRect(const CListCtrlSort& list, int column) {
  const CSortHeaderCtrl& header = list.headerCtrl();
  // The position is looked up by column index, so it follows a column that was dragged or
  // scrolled.
  return {header.sectionViewportPosition(column), 0, header.sectionSize(column), header.height()};
}

void ClickHeader(CListCtrlSort& list, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  CSortHeaderCtrl& header = list.headerCtrl();
  QTest::mouseClick(header.viewport(), button, modifiers, HeaderItemRect(list, column).center());
}

bool ShowsBitmap(const QImage& image, const QRect& area, const QImage& bitmap) {
  const QRect inside = area.intersected(image.rect());
  // QRect's bottom is the last row inside, hence the + 1: in rows 0 to 23 a bitmap 9 high may
  // start at 15, since 15 + 9 = 24. A bitmap larger than the area is never tried and gives false.
  for (int top = inside.top(); top + bitmap.height() <= inside.bottom() + 1; ++top) {
    for (int left = inside.left(); left + bitmap.width() <= inside.right() + 1; ++left) {
      bool same = true;
      for (int y = 0; same && y < bitmap.height(); ++y) {
        for (int x = 0; same && x < bitmap.width(); ++x) {
          // The mask drops the alpha byte, so only the colours have to match.
          same = (image.pixel(left + x, top + y) & 0xFFFFFFu) == (bitmap.pixel(x, y) & 0xFFFFFFu);
        }
      }
      if (same) {
        return true;
      }
    }
  }
  return false;
}

std::vector<int> Widths(const CListCtrlSort& list) {
  std::vector<int> widths;
  for (int column = 0; column < list.GetColumnCount(); ++column) {
    widths.push_back(list.columnWidth(column));
  }
  return widths;
}

FirstPictureWidths::FirstPictureWidths(const CListCtrlSort& list, std::vector<int>& widths)
    : m_list(list), m_widths(widths) {
  // The filter is removed again in the destructor, so the list must outlive this object.
  m_list.viewport()->installEventFilter(this);
}

FirstPictureWidths::~FirstPictureWidths() { m_list.viewport()->removeEventFilter(this); }

bool FirstPictureWidths::eventFilter(QObject* /*watched*/, QEvent* event) {
  // A filter sees the paint event before the viewport does. Once widths are stored, later paints
  // change nothing.
  if (event->type() == QEvent::Paint && m_widths.empty() && m_list.itemCount() > 0 && m_list.columnsToFit().empty()) {
    m_widths = Widths(m_list);
  }
  // False lets the event go on to the viewport, so watching doesn't stop the painting.
  return false;
}
