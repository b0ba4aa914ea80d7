#pragma once

#include "lists/column_sort_keys.h"
#include "lists/list_columns.h"
#include "lists/list_text_source.h"

#include <QStyleOptionViewItem>
#include <QTableView>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CSortHeaderCtrl;
class ListRowModel;
class SettingsStore;

// The report list of both list windows: grid lines, headers that can be dragged into another
// order, whole rows selected; columns from a ColumnSpec table, widths kept in the settings under
// the list's key name, and sorting by header clicks (Ctrl adds a key).
class CListCtrlSort : public QTableView, protected ListTextSource {
  Q_OBJECT

 public:
  static constexpr int kSortKeyCapacity = 64;
  static constexpr int kMinimumRestoredWidth = 70;

  explicit CListCtrlSort(SettingsStore& settings, QWidget* parent = nullptr);
  // Saves the column widths: the list is destroyed with the window that holds it.
  ~CListCtrlSort() override;

  // Columns and their widths.
  void SetKeyName(std::string_view name) { m_keyName = name; }
  const std::string& keyName() const { return m_keyName; }
  bool InsertColumns(std::span<const ColumnSpec> table);
  void AddNumericColumn(unsigned column) { m_numericColumns.push_back(column); }
  bool IsNumericColumn(int column) const;
  int GetColumnCount() const;
  int GetStoredColumnWidth(int column) const;
  void RestoreColumnWidth(int column);
  bool RestoreColumnWidths();
  void SaveColumnWidths();
  // The columns still waiting to be fitted to their content.
  const std::set<int>& columnsToFit() const { return m_columnsToFit; }
  // The last column shown reaches the list's right edge: it shows as wide as the room the others
  // leave it, but the fit and the stored widths count it as wide as it is of its own (as fitted,
  // sized by the reader or set), so the room it fills stays free for the others.
  void setLastColumnFillsRoom(bool fills);
  // A column's own width: the one it shows, but for the column that fills the room.
  int ownColumnWidth(int column) const;

  // Items: rows in their current order, each with its data value and texts.
  ListRowModel& rowModel() const { return *m_rows; }
  // The sort keys of a column, read once and kept while the list's items stay the same.
  const ColumnSortKeys& sortKeysOf(int column, bool numeric);
  int itemCount() const;
  std::int32_t itemData(int row) const;
  std::string_view itemText(int row, int column) const;
  // The first selected row, or -1.
  int firstSelectedRow() const;
  // The topmost row that shows whole (0 for an empty list).
  int topIndex() const;
  void deleteAllItems();

  // Sorting.
  void OnHeaderItemClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void SortByColumn(int column, bool addToSort);
  // The rows put again in the order the header shows, each key in its last direction: for a list
  // given new items while it stays sorted.
  void SortAgain();
  int GetSortColumnCount() const;
  int FindSortColumn(int column) const;
  void ClearSortColumns();
  int MoveSortColumnToEnd(int column);
  // Whether the next sort by the column is ascending: flipped after every sort in which it is the
  // clicked column, so the first one is descending.
  bool IsSortAscending(int column) const;
  // The direction the column was sorted in last: the opposite of the next one.
  bool lastSortAscending(int column) const { return !IsSortAscending(column); }
  void ToggleSortDirection(int column);
  // The used entries of the sort list, most significant first.
  std::vector<int> sortColumns() const;

  CSortHeaderCtrl& headerCtrl() const { return *m_header; }

  // Whether the selection stays visible while the list lacks the focus.
  void setShowSelectionAlways(bool always);

 signals:
  // The user chose the book of a row (Enter or a double-click): its record index.
  void bookChosen(int recordIndex);

 protected:
  // What the rows hold, for keeping the widths a fit found with the settings: the same text for
  // the same rows whenever it is the same (a catalogue's file and its size and time, say). Empty,
  // as here, keeps nothing.
  virtual std::string contentIdentity() const { return {}; }
  // A quick guess at how wide a text (code page 1251) is in the list's font, for the fit to
  // measure the likely widest texts first: here its characters' advances added up.
  virtual double guessedTextWidth(std::string_view ansi) const;

  bool viewportEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What a cell's delegate is asked in, and the spare pixels added to its answer.
  struct CellMeasure {
    QStyleOptionViewItem option;
    int spare;
  };
  CellMeasure cellMeasure() const;
  // How wide a column must be to show the cell's text uncut.
  int cellWidthFor(const CellMeasure& measure, const QModelIndex& index) const;
  // Whether the column is too narrow for the cell's whole text.
  bool isCut(const QModelIndex& index) const;
  // A fitted column's wanted width and the sampled row whose cell asked for it (-1: the header).
  struct FittedWidth {
    int width;
    int row;
  };
  void scheduleFit();
  void fitColumnsToContent();
  // Measures the sampled rows' cells of the columns. Given `every`, only the texts that their
  // guessed widths leave a chance of being the widest, and says whether that was every text.
  std::map<int, FittedWidth> measureFit(const std::set<int>& columns, bool* every = nullptr) const;
  // What the kept widths are for: the rows, their order, the font, the style and the screen.
  std::string fitKey() const;
  // Takes the widths that the same fit of the same rows found last time, once the cells that
  // asked for them still ask for as much; false when there are none.
  bool takeKeptFit();
  void keepFit(const std::map<int, FittedWidth>& widths);
  // After the first picture: a fit taken from the settings, or measured over the likely widest
  // texts only, is measured anew (and shown anew where it differs); a measured one is kept.
  void afterFitPainted();
  // Gives the fitted columns their content's widths within the room the window leaves now.
  void applyFit();
  // The room the columns have: the viewport, less the scroll bar that the rows will need.
  int columnRoom() const;
  // Widens the last shown column to the list's right edge, or gives it back its own width.
  void fillRoom();

  std::set<int> m_sortAscending;  // the columns whose next sort is ascending
  std::vector<int> m_sortColumns;  // the sort keys, most significant first
  std::vector<unsigned> m_numericColumns;
  const std::string m_sectionName = "ColumnWidths";
  CSortHeaderCtrl* m_header;  // a child widget: deleted with the list
  std::string m_keyName;

  SettingsStore& m_settings;
  ListRowModel* m_rows;
  std::map<int, ColumnSortKeys> m_sortKeys;
  std::uint64_t m_sortKeysGeneration = 0;
  std::set<int> m_columnsToFit;
  std::map<int, int> m_fittedWidths;  // fitted column -> the width its content wants
  enum class FitToKeep { None, Measured, Unchecked };
  FitToKeep m_fitToKeep = FitToKeep::None;  // what follows the first picture after a fit
  std::map<int, FittedWidth> m_measuredFit;
  mutable std::array<double, 256> m_guessAdvances{};  // each byte's advance, for guessedTextWidth
  bool m_settingWidths = false;  // the list's own width changes, not the reader's
  bool m_fillsRoom = false;
  int m_filling = -1;  // the column that fills the room now
  int m_fillingOwnWidth = 0;
};
