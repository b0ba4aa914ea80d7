/*
 * Maps the rows of a report list to items and items to data values, and serves cell texts and
 * alignments to Qt views. Two index lists, one for the order and one for the data, may stop short
 * of the item total, and whatever lies past their end stands for its own number. New items gather
 * in a pending batch and reach the view in one insertion. A filter lays a second row list over the
 * full order, so row lookups go through itemAt, while texts come from the source by item number.
 */
#include "lists/list_row_model.h"

#include "lists/list_columns.h"
#include "lists/list_text_source.h"
#include "platform/codepage.h"

#include <algorithm>
#include <numeric>

namespace {

// Writes out the entries past a list's end up to count, each its own number.
void ListOwnNumbers(std::vector<std::int32_t>& list, std::size_t count) {
  // A list of 2 entries with count 5 gains 2, 3 and 4; one already long enough stays as it is.
  const std::size_t listed = list.size();
  if (listed < count) {
    list.resize(count);
    std::iota(list.begin() + static_cast<std::ptrdiff_t>(listed), list.end(), static_cast<std::int32_t>(listed));
  }
}

}  // namespace

ListRowModel::ListRowModel(const ListTextSource& source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source) {}

void ListRowModel::insertColumn(int index, const QString& title, std::int32_t format) {
  // With 3 columns, index 10 becomes 3 and -1 becomes 0. The signal must carry this final
  // position, so the clamp comes first.
  const int at = std::clamp(index, 0, static_cast<int>(m_columns.size()));
  beginInsertColumns({}, at, at);
  m_columns.insert(m_columns.begin() + at, Column{title, format});
  endInsertColumns();
}

void ListRowModel::beginAppend(std::size_t expected) {
  m_pending.clear();
  m_pending.reserve(expected);
  m_pendingOwn = 0;
}

void ListRowModel::append(std::int32_t data) {
  // Items with their own number as data before this one are written out, in their order.
  const std::size_t at = m_pending.size();
  // Only a batch still without written values can hold counted ones. With 5 items in the list,
  // appendSequence(5, 3) and then append(42) leave 5, 6, 7, 42 pending.
  m_pending.resize(at + m_pendingOwn);
  std::iota(m_pending.begin() + static_cast<std::ptrdiff_t>(at), m_pending.end(),
            static_cast<std::int32_t>(m_itemTotal + at));
  m_pendingOwn = 0;
  m_pending.push_back(data);
}

void ListRowModel::appendSequence(std::int32_t firstData, std::size_t count) {
  // The run stays a mere count while it continues the item numbers: with 10 items, a first value
  // of 10 fits, and after 1000 of those so does 1010. A negative first value turns into a huge
  // unsigned one, fails the test and is written out below.
  if (m_pending.empty() && static_cast<std::size_t>(firstData) == m_itemTotal + m_pendingOwn) {
    m_pendingOwn += count;  // each item's own number
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    append(firstData + static_cast<std::int32_t>(i));
  }
}

void ListRowModel::endAppend() {
  const std::size_t count = m_pendingOwn + m_pending.size();
  if (count == 0) {
    return;
  }
  // Must come before the row count is read: under a filter itemCount gives only the shown rows,
  // and the insertion would be announced at the wrong place.
  showAll();
  const int first = itemCount();
  ++m_itemsGeneration;
  beginInsertRows({}, first, first + static_cast<int>(count) - 1);
  // The new items follow the last one, in rows of their own at the end: rows past m_rows already
  // hold them. Data of their own numbers needs no entry either, but values given do.
  if (!m_pending.empty() && m_itemTotal == 0) {
    m_data = std::move(m_pending);  // a million values are not copied into fresh pages
  } else if (!m_pending.empty()) {
    // Pads the data up to the old total, so that each pending value lands at the index of its own
    // item.
    ListOwnNumbers(m_data, m_itemTotal);
    m_data.insert(m_data.end(), m_pending.begin(), m_pending.end());
  }
  m_itemTotal += count;
  m_pending = {};
  m_pendingOwn = 0;
  endInsertRows();
}

void ListRowModel::appendItem(std::int32_t data) {
  beginAppend(1);
  append(data);
  endAppend();
}

void ListRowModel::setDataOfRow(int row, std::int32_t data) {
  const auto item = static_cast<std::size_t>(itemAt(row));
  // Items past the end of the data have no entry to overwrite, so the implied numbers are written
  // out for all items first.
  if (item >= m_data.size()) {
    ListOwnNumbers(m_data, m_itemTotal);
  }
  m_data[item] = data;
}

const std::vector<std::int32_t>& ListRowModel::rowOrder() const {
  // Fills in the mutable row list even though the method is const; the order it describes stays
  // the same.
  ListOwnNumbers(m_rows, m_itemTotal);
  return m_rows;
}

void ListRowModel::deleteAllItems() {
  beginResetModel();
  // Texts kept under the old generation no longer count, even if the list is refilled with as many
  // items.
  ++m_itemsGeneration;
  m_itemTotal = 0;
  m_rows.clear();
  m_shown.clear();
  m_filtered = false;
  m_data.clear();
  m_pending.clear();
  m_pendingOwn = 0;
  endResetModel();
}

std::string_view ListRowModel::itemText(int row, int column) const {
  return m_source.cellText(itemAt(row), column);
}

std::size_t ListRowModel::rowTexts(int row, int columnCount,
                                   std::span<std::string_view, ListTextSource::kMaxRowParts> parts) const {
  return m_source.rowTexts(itemAt(row), columnCount, parts);
}

std::string_view ListRowModel::textOfItem(std::int32_t item, int column) const {
  return m_source.cellText(item, column);
}

std::size_t ListRowModel::itemTexts(std::int32_t item, int columnCount,
                                    std::span<std::string_view, ListTextSource::kMaxRowParts> parts) const {
  return m_source.rowTexts(item, columnCount, parts);
}

void ListRowModel::applyOrder(std::vector<std::int32_t> order) {
  // Only the length is checked. The caller must pass each item number exactly once, since the
  // numbers index the arrays below.
  if (order.size() != m_itemTotal) {
    return;  // not an order of these items
  }
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Items behind the persistent indexes are noted while the old order still holds; once m_rows is
  // replaced, their rows would lead to other items.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::int32_t> movedItems;
  movedItems.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& index : before) {
    movedItems.push_back(itemAt(index.row()));
  }
  m_rows = std::move(order);
  if (m_filtered) {
    // The same items stay shown, in the new order.
    std::vector<bool> shown(m_itemTotal, false);
    for (const std::int32_t item : m_shown) {
      shown[static_cast<std::size_t>(item)] = true;
    }
    m_shown.clear();
    for (const std::int32_t item : m_rows) {
      if (shown[static_cast<std::size_t>(item)]) {
        m_shown.push_back(item);
      }
    }
  }
  if (!before.isEmpty()) {
    const std::vector<std::int32_t>& rows = shownRows();
    // Inverts the row list to find where each item went. With the order 2, 0, 3, 1, item 0 gets
    // row 1, so an index that stood on it in row 0 moves to row 1. Under a filter hidden items
    // keep a meaningless 0 here, but no persistent index stands on them.
    std::vector<std::int32_t> rowOfItem(m_itemTotal);
    for (std::size_t row = 0; row < rows.size(); ++row) {
      rowOfItem[static_cast<std::size_t>(rows[row])] = static_cast<std::int32_t>(row);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
      after.push_back(index(rowOfItem[static_cast<std::size_t>(movedItems[static_cast<std::size_t>(i)])],
                            before[i].column()));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// An empty list is a valid filter that shows no rows. The item generation stays, because the items
// themselves are unchanged.
void ListRowModel::showItems(std::vector<std::int32_t> items) {
  beginResetModel();
  m_shown = std::move(items);
  m_filtered = true;
  endResetModel();
}

void ListRowModel::showAll() {
  // Without a filter no reset is sent, so a plain append keeps the selection.
  if (!m_filtered) {
    return;
  }
  beginResetModel();
  m_shown = {};
  m_filtered = false;
  endResetModel();
}

int ListRowModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : itemCount();
}

int ListRowModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

namespace {

Qt::Alignment AlignmentOf(std::int32_t format) {
  // Only the two lowest bits choose the alignment; other format bits are ignored.
  switch (format & 3) {
    case kColumnFormatRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case kColumnFormatCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

QVariant ListRowModel::data(const QModelIndex& index, int role) const {
  // itemAt and the column list are read without bounds checks, so indexes beyond the present size
  // must stop here.
  if (!index.isValid() || index.row() >= itemCount() || index.column() >= columnCount()) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return AnsiToQString(itemText(index.row(), index.column()));
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(AlignmentOf(m_columns[static_cast<std::size_t>(index.column())].format));
  }
  return {};
}

QVariant ListRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
    return {};
  }
  const Column& column = m_columns[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) {
    return column.title;
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(AlignmentOf(column.format));
  }
  return {};
}

Qt::ItemFlags ListRowModel::flags(const QModelIndex& index) const {
  return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}
