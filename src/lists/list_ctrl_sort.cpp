#include "lists/list_ctrl_sort.h"

#include "lists/column_fit.h"
#include "lists/column_sort_pass.h"
#include "lists/column_width_text.h"
#include "platform/leading_int.h"
#include "lists/list_row_model.h"
#include "lists/sort_header_ctrl.h"
#include "platform/codepage.h"
#include "platform/settings_store.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QAbstractItemDelegate>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <sstream>
#include <utility>
#include <string>
#include <unordered_map>

namespace {

// The largest width the list-view's width parameter carries.
constexpr int kLargestWidth = 0xFFFF;
// The rows whose texts a fit measures at most, spread evenly over the list: a million rows
// are not measured one by one, and a rare long title is cut rather than widen its column.
constexpr int kFitSampleRows = 2000;
// A column with no more distinct texts than these is measured text by text at once: guessing the
// widest first pays only where there are many.
constexpr std::size_t kTextsMeasuredOutright = 64;
// Where the widths a fit found are kept, under the list's key name, with what they were found for.
constexpr std::string_view kFitSection = "ColumnFit";

// Each code page 1251 byte's advance in the font, for guessing a text's width. A control
// character may lay out as a tab or a break: a text holding one gets no guess and is measured.
std::array<double, 256> ByteAdvances(const QFont& font) {
  const QFontMetricsF metrics(font);
  std::array<double, 256> advances{};
  for (int byte = 0; byte < 256; ++byte) {
    advances[static_cast<std::size_t>(byte)] =
        byte < 0x20 || byte == 0x7F ? std::numeric_limits<double>::infinity()
                                    : metrics.horizontalAdvance(QChar(AnsiByteToUnicode(static_cast<unsigned char>(byte))));
  }
  return advances;
}

}  // namespace

CListCtrlSort::CListCtrlSort(SettingsStore& settings, QWidget* parent)
    : QTableView(parent),
      m_header(new CSortHeaderCtrl(this)),
      m_settings(settings),
      m_rows(new ListRowModel(*this, this)) {
  setHorizontalHeader(m_header);
  setModel(m_rows);
  m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_header->setStretchLastSection(false);
  m_header->setMinimumSectionSize(1);
  connect(m_header, &CSortHeaderCtrl::itemClicked, this, &CListCtrlSort::OnHeaderItemClick);
  // A column the reader sized keeps the reader's width.
  connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (!m_settingWidths) {
      m_columnsToFit.erase(column);
      m_fittedWidths.erase(column);
      if (column == m_filling) {
        m_fillingOwnWidth = width;
      }
      fillRoom();
    }
  });
  connect(m_header, &QHeaderView::sectionMoved, this, [this] { fillRoom(); });
  connect(m_rows, &QAbstractItemModel::rowsInserted, this, &CListCtrlSort::scheduleFit);

  // A report view: no row header, rows of one fixed height, single selection, nothing to edit.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setSortingEnabled(false);
  setShowGrid(true);
  m_header->setSectionsMovable(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
}

CListCtrlSort::~CListCtrlSort() { SaveColumnWidths(); }

bool CListCtrlSort::InsertColumns(std::span<const ColumnSpec> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ColumnSpec& row = table[i];
    const int column = static_cast<int>(i);
    m_rows->insertColumn(column, QString::fromUtf8(row.title), row.format);
    setColumnWidth(column, row.width);
    if (row.numeric == 1) {
      AddNumericColumn(static_cast<unsigned>(column));
    }
  }
  return RestoreColumnWidths();
}

bool CListCtrlSort::IsNumericColumn(int column) const {
  return std::find(m_numericColumns.begin(), m_numericColumns.end(), static_cast<unsigned>(column)) !=
         m_numericColumns.end();
}

int CListCtrlSort::GetColumnCount() const { return m_header->count(); }

int CListCtrlSort::GetStoredColumnWidth(int column) const {
  const std::string stored = m_settings.readText(m_sectionName, m_keyName, "");
  const LeadingInt width = ReadLeadingInt(ColumnWidthField(stored, column));
  // A number too large for an int is no usable width.
  return width.outOfRange ? kMinimumRestoredWidth : width.value;
}

void CListCtrlSort::RestoreColumnWidth(int column) {
  const int width = GetStoredColumnWidth(column);
  m_settingWidths = true;
  setColumnWidth(column, width >= kMinimumRestoredWidth ? std::min(width, kLargestWidth) : kMinimumRestoredWidth);
  m_settingWidths = false;
  const std::string stored = m_settings.readText(m_sectionName, m_keyName, "");
  if (HoldsWidth(ColumnWidthField(stored, column))) {
    m_columnsToFit.erase(column);
  } else {
    m_columnsToFit.insert(column);
  }
}

bool CListCtrlSort::RestoreColumnWidths() {
  for (int column = 0; column < GetColumnCount(); ++column) {
    RestoreColumnWidth(column);
  }
  return true;
}

void CListCtrlSort::SaveColumnWidths() {
  if (GetColumnCount() > 0 && static_cast<int>(m_columnsToFit.size()) == GetColumnCount()) {
    return;  // nothing fitted or sized yet: the next list fits its columns itself
  }
  // By column index, not by display position. A column fitted to the window stores no width: cut
  // in a narrow window, it would stay cut in every wider one after.
  std::string text;
  for (int column = 0; column < GetColumnCount(); ++column) {
    if (!m_fittedWidths.contains(column)) {
      text += FormatColumnWidths(std::array{ownColumnWidth(column)});
    } else {
      text += ',';
    }
  }
  m_settings.writeText(m_sectionName, m_keyName, text);
}

CListCtrlSort::CellMeasure CListCtrlSort::cellMeasure() const {
  // The grid line and a blank's width: the text is drawn at fractional advances that a
  // whole-pixel width can fall just short of.
  CellMeasure measure{{}, (showGrid() ? 1 : 0) + fontMetrics().horizontalAdvance(QLatin1Char(' '))};
  initViewItemOption(&measure.option);
  return measure;
}

int CListCtrlSort::cellWidthFor(const CellMeasure& measure, const QModelIndex& index) const {
  return itemDelegateForIndex(index)->sizeHint(measure.option, index).width() + measure.spare;
}

bool CListCtrlSort::isCut(const QModelIndex& index) const {
  // As the style lays the text out: a focus margin and a pixel either side.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  return QFontMetricsF(font()).horizontalAdvance(index.data().toString()) > visualRect(index).width() - 2 * margin;
}

void CListCtrlSort::scheduleFit() {
  if (!m_columnsToFit.empty()) {
    QTimer::singleShot(0, this, &CListCtrlSort::fitColumnsToContent);
  }
}

void CListCtrlSort::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  scheduleFit();  // once the window has its size
}

void CListCtrlSort::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  applyFit();
  fillRoom();
}

void CListCtrlSort::setLastColumnFillsRoom(bool fills) {
  m_fillsRoom = fills;
  fillRoom();
}

int CListCtrlSort::ownColumnWidth(int column) const {
  return column == m_filling ? m_fillingOwnWidth : columnWidth(column);
}

int CListCtrlSort::columnRoom() const {
  int room = viewport()->width();
  // The rows will not all fit: the scroll bar takes its room, if it does not show yet.
  if (!verticalScrollBar()->isVisible() && static_cast<long long>(itemCount()) * rowHeight(0) > viewport()->height()) {
    room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  }
  return room;
}

void CListCtrlSort::fillRoom() {
  int last = -1;
  for (int position = m_header->count() - 1; m_fillsRoom && position >= 0 && last < 0; --position) {
    if (!isColumnHidden(m_header->logicalIndex(position))) {
      last = m_header->logicalIndex(position);
    }
  }
  m_settingWidths = true;
  if (last != m_filling) {
    if (m_filling >= 0) {
      setColumnWidth(m_filling, m_fillingOwnWidth);
    }
    m_filling = last;
    m_fillingOwnWidth = last >= 0 ? columnWidth(last) : 0;
  }
  if (last >= 0) {
    int others = 0;
    for (int column = 0; column < GetColumnCount(); ++column) {
      if (column != last && !isColumnHidden(column)) {
        others += columnWidth(column);
      }
    }
    setColumnWidth(last, std::min(std::max(m_fillingOwnWidth, columnRoom() - others), kLargestWidth));
  }
  m_settingWidths = false;
}

void CListCtrlSort::fitColumnsToContent() {
  if (m_columnsToFit.empty() || itemCount() == 0 || !isVisible()) {
    return;
  }
  if (takeKeptFit()) {
    m_fitToKeep = FitToKeep::Unchecked;
  } else {
    // The first picture is not held up measuring every sampled text: the widest are found by
    // their guessed widths, and the rest are measured once the picture is out.
    bool every = false;
    m_measuredFit = measureFit(m_columnsToFit, &every);
    for (const auto& [column, fitted] : m_measuredFit) {
      m_fittedWidths[column] = fitted.width;
    }
    m_fitToKeep = every ? FitToKeep::Measured : FitToKeep::Unchecked;
  }
  m_columnsToFit.clear();
  applyFit();
}

std::map<int, CListCtrlSort::FittedWidth> CListCtrlSort::measureFit(const std::set<int>& columns, bool* every) const {
  const int rows = itemCount();
  const int samples = std::min(rows, kFitSampleRows);
  const CellMeasure measure = cellMeasure();
  if (every != nullptr) {
    *every = true;
  }
  bool advancesMade = false;
  // A fit that guesses reads the sampled rows' texts once, as the source makes them for reading
  // once: a catalogue then converts the sampled records alone, not all that lie beside them.
  const auto columnCount = static_cast<std::size_t>(GetColumnCount());
  std::vector<std::string> storage(every != nullptr ? static_cast<std::size_t>(samples) : 0);
  std::vector<std::string_view> sampled(storage.size() * columnCount);
  for (std::size_t i = 0; i < storage.size(); ++i) {
    const int row = static_cast<int>(static_cast<long long>(i) * rows / samples);
    m_rows->source().textsOnce(m_rows->itemAt(row), storage[i],
                               std::span<std::string_view>(sampled).subspan(i * columnCount, columnCount));
  }
  std::map<int, FittedWidth> fitted;
  for (const int column : columns) {
    FittedWidth widest{m_header->sectionSizeHint(column), -1};
    // With the view's own delegate a cell's width follows from its text alone: a text that comes
    // again (a genre, a disc, an author) is measured once, at its first sampled row.
    std::unordered_map<std::string_view, std::size_t> known;
    known.reserve(static_cast<std::size_t>(samples));
    std::vector<GuessedText> texts;  // the guess is made only when there are many texts
    std::vector<std::string_view> textViews;
    for (int i = 0; i < samples; ++i) {
      const int row = static_cast<int>(static_cast<long long>(i) * rows / samples);
      const QModelIndex index = m_rows->index(row, column);
      if (itemDelegateForIndex(index) != itemDelegate()) {
        if (const int width = cellWidthFor(measure, index); width > widest.width) {
          widest = FittedWidth{width, row};
        }
        continue;
      }
      const std::string_view text =
          sampled.empty() ? m_rows->itemText(row, column)
                          : sampled[static_cast<std::size_t>(i) * columnCount + static_cast<std::size_t>(column)];
      if (known.try_emplace(text, texts.size()).second) {
        texts.push_back(GuessedText{0.0, row});
        textViews.push_back(text);
      }
    }
    const auto measureText = [&](std::size_t at) {
      return cellWidthFor(measure, m_rows->index(texts[at].order, column));
    };
    if (every != nullptr && texts.size() > kTextsMeasuredOutright) {
      if (!std::exchange(advancesMade, true)) {
        m_guessAdvances = ByteAdvances(font());
      }
      for (std::size_t at = 0; at < texts.size(); ++at) {
        texts[at].guess = guessedTextWidth(textViews[at]);
      }
      const WidestText found = WidestOfGuessed(texts, widest.width, measureText);
      *every = *every && found.every;
      if (found.index >= 0) {
        widest = FittedWidth{found.width, texts[static_cast<std::size_t>(found.index)].order};
      }
    } else {
      for (std::size_t at = 0; at < texts.size(); ++at) {
        if (const int width = measureText(at); width > widest.width) {
          widest = FittedWidth{width, texts[at].order};
        }
      }
    }
    fitted[column] = widest;
  }
  return fitted;
}

double CListCtrlSort::guessedTextWidth(std::string_view ansi) const {
  double width = 0;
  for (const char c : ansi) {
    width += m_guessAdvances[static_cast<unsigned char>(c)];
  }
  return width;
}

std::string CListCtrlSort::fitKey() const {
  const std::string content = contentIdentity();
  if (content.empty() || m_rows->filtered() || !m_sortColumns.empty()) {
    return {};
  }
  std::string described = content;
  for (int column = 0; column < GetColumnCount(); ++column) {
    described += '|' + m_rows->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
  }
  described += '|' + std::to_string(itemCount()) + '|' + std::to_string(kFitSampleRows) + '|' +
               font().toString().toStdString() + '|' + style()->name().toStdString() + '|' +
               std::to_string(logicalDpiX()) + 'x' + std::to_string(logicalDpiY()) + '|' +
               std::to_string(devicePixelRatioF()) + '|' + qVersion();
  // FNV-1a: the same text gives the same number in every run.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : described) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool CListCtrlSort::takeKeptFit() {
  const std::string key = fitKey();
  if (key.empty()) {
    return false;
  }
  // "key column:width:row ..."
  std::istringstream kept(m_settings.readText(kFitSection, m_keyName, ""));
  std::string keptKey;
  if (!(kept >> keptKey) || keptKey != key) {
    return false;
  }
  std::map<int, FittedWidth> widths;
  int column = 0;
  FittedWidth fitted{};
  char colon1 = 0;
  char colon2 = 0;
  while (kept >> column >> colon1 >> fitted.width >> colon2 >> fitted.row) {
    if (colon1 != ':' || colon2 != ':') {
      return false;
    }
    widths[column] = fitted;
  }
  const CellMeasure measure = cellMeasure();
  for (const int wanted : m_columnsToFit) {
    const auto found = widths.find(wanted);
    if (found == widths.end() || found->second.row >= itemCount()) {
      return false;
    }
    // The cell that asked for the width asks for as much now, and the header for no more.
    const FittedWidth& width = found->second;
    const int header = m_header->sectionSizeHint(wanted);
    if (width.row < 0 ? header != width.width
                      : header > width.width ||
                            cellWidthFor(measure, m_rows->index(width.row, wanted)) != width.width) {
      return false;
    }
  }
  for (const int wanted : m_columnsToFit) {
    m_fittedWidths[wanted] = widths[wanted].width;
  }
  return true;
}

void CListCtrlSort::keepFit(const std::map<int, FittedWidth>& widths) {
  const std::string key = fitKey();
  if (key.empty() || widths.empty()) {
    return;
  }
  std::string text = key;
  for (const auto& [column, fitted] : widths) {
    text += ' ' + std::to_string(column) + ':' + std::to_string(fitted.width) + ':' + std::to_string(fitted.row);
  }
  if (m_settings.readText(kFitSection, m_keyName, "") != text) {
    m_settings.writeText(kFitSection, m_keyName, text);
  }
}

void CListCtrlSort::afterFitPainted() {
  const FitToKeep done = std::exchange(m_fitToKeep, FitToKeep::None);
  if (done == FitToKeep::Measured) {
    keepFit(std::exchange(m_measuredFit, {}));
    return;
  }
  if (done != FitToKeep::Unchecked) {
    return;
  }
  // The columns still fitted, measured as if nothing had been kept.
  std::set<int> columns;
  for (const auto& [column, width] : m_fittedWidths) {
    columns.insert(column);
  }
  const std::map<int, FittedWidth> measured = measureFit(columns);
  bool same = true;
  for (const auto& [column, fitted] : measured) {
    same = same && m_fittedWidths[column] == fitted.width;
    m_fittedWidths[column] = fitted.width;
  }
  if (!same) {
    applyFit();
  }
  keepFit(measured);
}

void CListCtrlSort::applyFit() {
  if (m_fittedWidths.empty()) {
    return;
  }
  int room = columnRoom();
  std::vector<int> columns;
  std::vector<int> wanted;
  for (int column = 0; column < GetColumnCount(); ++column) {
    if (const auto fitted = m_fittedWidths.find(column); fitted != m_fittedWidths.end()) {
      columns.push_back(column);
      wanted.push_back(fitted->second);
    } else if (!isColumnHidden(column)) {
      room -= ownColumnWidth(column);
    }
  }
  const std::vector<int> widths = FitColumnWidths(wanted, room, kMinimumRestoredWidth);
  m_settingWidths = true;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int width = std::min(widths[i], kLargestWidth);
    setColumnWidth(columns[i], width);
    if (columns[i] == m_filling) {
      m_fillingOwnWidth = width;
    }
  }
  m_settingWidths = false;
  fillRoom();
}

bool CListCtrlSort::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    fillRoom();  // a scroll bar came or went
  }
  if (event->type() == QEvent::Paint && m_fitToKeep != FitToKeep::None) {
    const bool handled = QTableView::viewportEvent(event);
    QTimer::singleShot(0, this, &CListCtrlSort::afterFitPainted);  // once the picture is out
    return handled;
  }
  if (event->type() != QEvent::ToolTip) {
    return QTableView::viewportEvent(event);
  }
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QString text = index.isValid() ? index.data().toString() : QString();
  if (!text.isEmpty() && isCut(index)) {
    QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

int CListCtrlSort::itemCount() const { return m_rows->itemCount(); }

std::int32_t CListCtrlSort::itemData(int row) const { return m_rows->dataOfRow(row); }

std::string_view CListCtrlSort::itemText(int row, int column) const { return m_rows->itemText(row, column); }

int CListCtrlSort::firstSelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& index : rows) {
    if (first < 0 || index.row() < first) {
      first = index.row();
    }
  }
  return first;
}

int CListCtrlSort::topIndex() const {
  // Scrolled to the very end, the view shows the last row whole and the row above the first
  // whole one cut at the top: that cut row is not the top row the reader sees.
  const int row = rowAt(0);
  if (row >= 0 && rowViewportPosition(row) < 0 && row + 1 < model()->rowCount()) {
    return row + 1;
  }
  return std::max(0, row);
}

void CListCtrlSort::deleteAllItems() { m_rows->deleteAllItems(); }

void CListCtrlSort::setShowSelectionAlways(bool always) {
  QPalette colours = palette();
  const QPalette::ColorGroup hidden = QPalette::Inactive;
  if (always) {
    colours.setBrush(hidden, QPalette::Highlight, colours.brush(QPalette::Active, QPalette::Highlight));
    colours.setBrush(hidden, QPalette::HighlightedText,
                     colours.brush(QPalette::Active, QPalette::HighlightedText));
  } else {
    colours.setBrush(hidden, QPalette::Highlight, colours.brush(QPalette::Active, QPalette::Base));
    colours.setBrush(hidden, QPalette::HighlightedText, colours.brush(QPalette::Active, QPalette::Text));
  }
  setPalette(colours);
}

void CListCtrlSort::OnHeaderItemClick(int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (button != Qt::LeftButton) {
    return;  // right and middle clicks do not sort
  }
  SortByColumn(column, modifiers.testFlag(Qt::ControlModifier));
}

void CListCtrlSort::SortByColumn(int column, bool addToSort) {
  int count = GetSortColumnCount();
  if (addToSort && count > 0) {
    if (FindSortColumn(column) < 0) {
      if (count == kSortKeyCapacity) {
        return;  // no room for another key
      }
      m_sortColumns.push_back(column);
      ++count;
    } else {
      MoveSortColumnToEnd(column);
    }
    // Least significant key first: every pass keeps the order of equal rows.
    for (int k = count - 1; k >= 0; --k) {
      const int key = m_sortColumns[static_cast<std::size_t>(k)];
      const bool clicked = k == count - 1;
      // The clicked key sorts in its next direction, the others again in their last one.
      const bool ascending = clicked ? IsSortAscending(key) : lastSortAscending(key);
      ColumnSortPass pass(*this, key, IsNumericColumn(key));
      pass.Sort(ascending);
      if (clicked) {
        m_header->SetSortImage(key, ascending);
        ToggleSortDirection(key);
      }
    }
    return;
  }
  m_header->ClearAllSortImages();
  ClearSortColumns();
  m_sortColumns.push_back(column);
  const bool ascending = IsSortAscending(column);
  ColumnSortPass pass(*this, column, IsNumericColumn(column));
  pass.Sort(ascending);
  m_header->SetSortImage(column, ascending);
  ToggleSortDirection(column);
}

void CListCtrlSort::SortAgain() {
  for (int k = GetSortColumnCount() - 1; k >= 0; --k) {
    const int key = m_sortColumns[static_cast<std::size_t>(k)];
    ColumnSortPass pass(*this, key, IsNumericColumn(key));
    pass.Sort(lastSortAscending(key));
  }
}

const ColumnSortKeys& CListCtrlSort::sortKeysOf(int column, bool numeric) {
  if (m_sortKeysGeneration != m_rows->itemsGeneration()) {
    m_sortKeys.clear();
    m_sortKeysGeneration = m_rows->itemsGeneration();
  }
  auto found = m_sortKeys.find(column);
  if (found == m_sortKeys.end() || found->second.numeric != numeric) {
    found = m_sortKeys.insert_or_assign(column, ReadColumnSortKeys(*m_rows, column, numeric)).first;
  }
  return found->second;
}

int CListCtrlSort::GetSortColumnCount() const { return static_cast<int>(m_sortColumns.size()); }

int CListCtrlSort::FindSortColumn(int column) const {
  const auto found = std::find(m_sortColumns.begin(), m_sortColumns.end(), column);
  return found == m_sortColumns.end() ? -1 : static_cast<int>(found - m_sortColumns.begin());
}

void CListCtrlSort::ClearSortColumns() { m_sortColumns.clear(); }

int CListCtrlSort::MoveSortColumnToEnd(int column) {
  const int at = FindSortColumn(column);
  if (at >= 0) {
    std::rotate(m_sortColumns.begin() + at, m_sortColumns.begin() + at + 1, m_sortColumns.end());
  }
  return GetSortColumnCount();
}

bool CListCtrlSort::IsSortAscending(int column) const { return m_sortAscending.contains(column); }

void CListCtrlSort::ToggleSortDirection(int column) {
  if (!m_sortAscending.erase(column)) {
    m_sortAscending.insert(column);
  }
}

std::vector<int> CListCtrlSort::sortColumns() const { return m_sortColumns; }
