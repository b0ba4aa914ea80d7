#include "lists/book_list_ctrl.h"

#include "lists/book_opening.h"

#include "lists/book_list_columns.h"
#include "lists/catalogue_row_search.h"
#include "lists/catalogue_sort_keys.h"

#include "catalogue/book_table.h"
#include "lists/find_flags.h"
#include "lists/list_row_model.h"
#include "lists/quick_filter.h"
#include "lists/row_text_search.h"
#include "platform/codepage.h"
#include "platform/progress.h"
#include "ui_base/long_operation_runner.h"

#include <QApplication>
#include <QString>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <string>

#include <sys/stat.h>

// The bar of the load, moved from the thread that reads the table: by 5 at every record whose
// index is a multiple of 5.
class CBookListCtrl::LoadProgress final : public CatalogueLoadListener {
 public:
  explicit LoadProgress(ProgressSeam& progress) : m_progress(progress) {}

  void onRecordCount(std::int32_t count) override {
    m_progress.open("Loading DataBase", 0, count);
    m_opened = true;
  }

  void onRecords(const BookTable& /*table*/, std::int32_t first, std::int32_t end) override {
    // Only the indices count: the records' texts are not made for the bar.
    for (std::int32_t i = (first + 4) / 5 * 5; i < end; i += 5) {
      m_progress.advance(5);  // the bar runs ahead of the work, as it always has
    }
  }

  bool opened() const { return m_opened; }

 private:
  ProgressSeam& m_progress;
  bool m_opened = false;
};

namespace {

// The catalogue as a file: its path, place in the file, size, change time and records. Empty
// where it cannot be told.
std::string CatalogueIdentity(const char* path, FileWindow window, std::int32_t records) {
  struct stat status {};
  if (::stat(path, &status) != 0) {
    return {};
  }
  return std::string(path) + '|' + std::to_string(window.start) + '|' + std::to_string(window.length) + '|' +
         std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino) + '|' + std::to_string(status.st_size) +
         '|' + std::to_string(status.st_mtim.tv_sec) + '.' + std::to_string(status.st_mtim.tv_nsec) + '|' +
         std::to_string(records);
}

}  // namespace

CBookListCtrl::CBookListCtrl(SettingsStore& settings, QWidget* parent) : CListCtrlSort(settings, parent) {}

CBookListCtrl::~CBookListCtrl() {
  if (m_findState.findDialog) {
    delete m_findState.findDialog.data();
  }
}

int CBookListCtrl::LoadCatalogue(BookTable& table, LongOperationRunner& runner, const char* path,
                                 FileWindow window) {
  m_table = &table;
  bool loaded = false;
  const bool ran = runner.run([&](MessageBoxSeam& messages, ProgressSeam& progress, const CancelSignal& cancel) {
    LoadProgress listener(progress);
    loaded = table.load(path, messages, listener, &cancel, window);
    if (listener.opened()) {
      progress.close();
    }
  });
  if (!ran || !loaded) {
    return 0;  // the list stays as it was
  }
  m_contentIdentity = CatalogueIdentity(path, window, table.count());
  // The rows are the table's records in their order; they arrive in one go, once the table is
  // whole, with drawing suspended, so that the list is laid out and drawn once.
  setUpdatesEnabled(false);
  rowModel().beginAppend(static_cast<std::size_t>(table.count()));
  rowModel().appendSequence(0, static_cast<std::size_t>(table.count()));
  rowModel().endAppend();
  setUpdatesEnabled(true);
  SelectItem(0);
  if (!m_filterWords.empty()) {
    applyFilter(m_filterWords, false);  // the new rows as the filter has them
  }
  return 1;
}

void CBookListCtrl::setFilterText(const QString& text) {
  std::vector<std::string> words = FilterWords(text);
  if (words != m_filterWords) {
    applyFilter(std::move(words), true);
  }
}

void CBookListCtrl::applyFilter(std::vector<std::string> words, bool mayNarrow) {
  ListRowModel& rows = rowModel();
  const int selectedRow = firstSelectedRow();
  const std::int32_t selectedItem = selectedRow >= 0 ? rows.itemAt(selectedRow) : -1;
  if (words.empty()) {
    rows.showAll();
  } else {
    // Typing on narrows what is shown; anything else looks at every row again.
    const bool narrow = mayNarrow && rows.filtered() && FilterNarrows(words, m_filterWords);
    rows.showItems(ItemsHoldingAll(rows, narrow ? rows.shownRows() : rows.rowOrder(), kFilterColumnCount, words));
  }
  m_filterWords = std::move(words);
  const std::vector<std::int32_t>& shown = rows.shownRows();
  const auto kept = std::find(shown.begin(), shown.end(), selectedItem);
  const int row = kept != shown.end() ? static_cast<int>(kept - shown.begin()) : 0;
  SelectItem(row);
  m_lastMatchIndex = row;  // Find next goes on from the row shown selected
}

void CBookListCtrl::SelectItem(int row) {
  if (row < 0 || row >= itemCount()) {
    return;
  }
  const QModelIndex index = model()->index(row, 0);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index, QAbstractItemView::EnsureVisible);
}

namespace {

std::string_view ColumnText(const BookRecord& book, int column) {
  switch (column) {
    case 0:
      return book.title();
    case 1:
      return book.author();
    case 2:
      return book.genre();
    case 3:
      return book.sizeText();
    case 4:
      return book.fileName();
    case 5:
      return book.discText();
    case 6:
      return book.newText();
    default:
      return {};
  }
}

}  // namespace

std::string_view CBookListCtrl::cellText(std::int32_t item, int column) const {
  return ColumnText((*m_table)[item], column);  // the rows are the table's own records
}

void CBookListCtrl::textsOnce(std::int32_t item, std::string& storage, std::span<std::string_view> texts) const {
  // Made afresh and kept nowhere: the records beside it are not made with it.
  const BookRecord book = m_table->decode(item, storage);
  for (std::size_t column = 0; column < texts.size(); ++column) {
    texts[column] = ColumnText(book, static_cast<int>(column));
  }
}

std::size_t CBookListCtrl::rowTexts(std::int32_t item, int columnCount,
                                    std::span<std::string_view, kMaxRowParts> parts) const {
  if (columnCount != static_cast<int>(BookListColumns.size())) {
    return 0;
  }
  // The record's block holds every column's text but the last.
  const BookRecord& book = (*m_table)[item];
  parts[0] = book.textBlock();
  parts[1] = book.newText();
  return 2;
}

std::unique_ptr<ListRowMatcher> CBookListCtrl::rowMatcher(int columnCount, std::string_view pattern,
                                                          const unsigned char* fold) const {
  return m_table != nullptr ? MatchCatalogueRows(*m_table, columnCount, pattern, fold) : nullptr;
}

bool CBookListCtrl::columnSortKeys(int column, bool numeric, std::int32_t itemCount, ColumnSortKeys& keys) const {
  return m_table != nullptr && ReadCatalogueSortKeys(*m_table, column, numeric, itemCount, keys);
}

void CBookListCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (const auto recordIndex = BookOfRow(*this, firstSelectedRow(), m_table)) {
      emit bookChosen(*recordIndex);
    }
  }
  CListCtrlSort::keyPressEvent(event);  // every key, opened or not
}

void CBookListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!ChooseBookOfDoubleClick(*this, *event, m_table)) {
    CListCtrlSort::mouseDoubleClickEvent(event);
  }
}

void CBookListCtrl::onEditFind() {
  if (m_findState.findDialog) {
    m_findState.findDialog->show();
    m_findState.findDialog->activateWindow();
    return;
  }
  const unsigned flags =
      kFindHideWholeWord | (m_findState.searchDown ? kFindDown : 0u) | (m_findState.matchCase ? kFindMatchCase : 0u);
  auto* dialog = new CBookListFindDialog(AnsiToQString(m_findState.searchText), flags, this);
  connect(dialog, &CBookListFindDialog::notify, this, &CBookListCtrl::onFindReplace);
  m_findState.findDialog = dialog;
  m_lastMatchIndex = topIndex();
  dialog->show();
  dialog->activateWindow();
}

void CBookListCtrl::onFindReplace(unsigned flags) {
  if ((flags & kFindDialogTerm) != 0) {
    m_findState.findDialog = nullptr;  // the search itself stays for Find next
    return;
  }
  if ((flags & kFindNext) == 0 || !m_findState.findDialog) {
    return;
  }
  m_findState.searchText =
      QStringToAnsi(m_findState.findDialog->findText().left(CBookListFindDialog::kMaximumTextLength));
  m_findState.matchCase = (flags & kFindMatchCase) != 0;
  m_findState.searchDown = (flags & kFindDown) != 0;
  commandStateChanged();  // Find next
  if (!searchNext()) {
    beep();
  }
}

void CBookListCtrl::onEditRepeat() {
  if (!searchNext()) {
    beep();
  }
}

bool CBookListCtrl::searchNext() {
  const int row = FindRowContaining(rowModel(), GetColumnCount(), m_lastMatchIndex, m_findState.searchText,
                                    m_findState.matchCase, m_findState.searchDown);
  if (row < 0) {
    return false;
  }
  m_lastMatchIndex = row;
  SelectItem(row);
  return true;
}

void CBookListCtrl::beep() {
  QApplication::beep();
  emit beeped();
}

bool CBookListCtrl::handlesCommand(CommandId command) const {
  switch (command) {
    case CommandId::Find:
      return true;
    case CommandId::FindNext:
      return !m_findState.searchText.empty();
    default:
      return false;
  }
}

void CBookListCtrl::onCommand(CommandId command) {
  if (command == CommandId::Find) {
    onEditFind();
  } else if (command == CommandId::FindNext && handlesCommand(command)) {
    onEditRepeat();
  }
}
