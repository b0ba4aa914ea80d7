#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lists/list_text_source.h"

// The rows of a report list: which item stands in each row, and each item's data value (the
// record index of its book). Texts stay where the list window keeps them and become QStrings
// only when a visible cell is drawn; no per-row objects exist.
class ListRowModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ListRowModel(const ListTextSource& source, QObject* parent = nullptr);

  void insertColumn(int index, const QString& title, std::int32_t format);

  // Items are added at the end. Between beginAppend and endAppend the view sees none of the
  // new rows, so a million of them cost one notification. endAppend, when it adds any, shows
  // every item again first, as deleteAllItems does; so does appendItem.
  void beginAppend(std::size_t expected);
  void append(std::int32_t data);
  // Appends count items whose data values are firstData, firstData + 1 and so on.
  void appendSequence(std::int32_t firstData, std::size_t count);
  void endAppend();
  void appendItem(std::int32_t data);
  void deleteAllItems();

  // The rows shown: every item, or those that showItems left.
  int itemCount() const { return static_cast<int>(m_filtered ? m_shown.size() : m_itemTotal); }
  // Every item, shown or not.
  int allItemCount() const { return static_cast<int>(m_itemTotal); }
  // Changes whenever items come or go, so that what was read of their texts can be kept until then.
  std::uint64_t itemsGeneration() const { return m_itemsGeneration; }
  std::int32_t itemAt(int row) const {
    const auto at = static_cast<std::size_t>(row);
    return m_filtered ? m_shown[at] : at < m_rows.size() ? m_rows[at] : row;
  }
  std::int32_t dataOfRow(int row) const {
    const auto item = static_cast<std::size_t>(itemAt(row));
    return item < m_data.size() ? m_data[item] : static_cast<std::int32_t>(item);
  }
  void setDataOfRow(int row, std::int32_t data);
  std::string_view itemText(int row, int column) const;
  // The texts of the first columnCount cells of a row in few views (ListTextSource::rowTexts).
  std::size_t rowTexts(int row, int columnCount, std::span<std::string_view, ListTextSource::kMaxRowParts> parts) const;
  // The text of an item by the order it was added in, wherever its row stands now.
  std::string_view textOfItem(std::int32_t item, int column) const;
  const ListTextSource& source() const { return m_source; }
  // The same as rowTexts, for an item.
  std::size_t itemTexts(std::int32_t item, int columnCount,
                        std::span<std::string_view, ListTextSource::kMaxRowParts> parts) const;

  // Every item in row order, shown or not. applyOrder takes a new order of the same items;
  // selection, focus and every other persistent index move with their items.
  const std::vector<std::int32_t>& rowOrder() const;
  void applyOrder(std::vector<std::int32_t> order);

  // Shows only some items: those given, which must stand in the order of rowOrder. The rows
  // are laid out anew: selection and focus go. showAll shows every item again.
  void showItems(std::vector<std::int32_t> items);
  void showAll();
  bool filtered() const { return m_filtered; }
  // The items of the rows shown, in their order.
  const std::vector<std::int32_t>& shownRows() const { return m_filtered ? m_shown : rowOrder(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Column {
    QString title;
    std::int32_t format;
  };

  const ListTextSource& m_source;
  std::vector<Column> m_columns;
  // A million items in their first order, each its own number as data (a catalogue's records),
  // cost no memory: rows past the end of m_rows hold the item of their own number, and items past
  // the end of m_data have their own number as data. New items come in rows of their own at the
  // end, so they need no entry in m_rows; the lists are written out when something else is asked.
  std::size_t m_itemTotal = 0;
  mutable std::vector<std::int32_t> m_rows;  // row -> item, of all items
  std::vector<std::int32_t> m_shown;    // row -> item, of the rows shown while filtered
  bool m_filtered = false;
  std::vector<std::int32_t> m_data;     // item -> data value
  std::vector<std::int32_t> m_pending;  // data values of items not yet shown
  std::size_t m_pendingOwn = 0;         // before those, items with their own number as data
  std::uint64_t m_itemsGeneration = 0;
};
