#pragma once

#include "catalogue/block_file_reader.h"
#include "ui_base/command_target.h"
#include "lists/find_state.h"
#include "lists/list_ctrl_sort.h"

#include <string>
#include <vector>

class BookTable;
class LongOperationRunner;

// The book list: one row per book of the catalogue in record order, the record index as the
// row's item data; Enter and a double-click choose the book; Find and Find next search the rows.
class CBookListCtrl : public CListCtrlSort, public CommandTarget {
  Q_OBJECT

 public:
  static constexpr const char* kKeyName = "BookList";

  explicit CBookListCtrl(SettingsStore& settings, QWidget* parent = nullptr);
  ~CBookListCtrl() override;

  // Reads the catalogue at path into the table, as an operation of the runner (which shows its
  // messages and its bar), and then fills the list. 1 when loaded; 0 when the file cannot be
  // opened or the reader cancelled the load (the list and the table then stay as they were).
  int LoadCatalogue(BookTable& table, LongOperationRunner& runner, const char* path = "textsr.dbf",
                    FileWindow window = {});

  // Selects and focuses the row and scrolls it fully into view.
  void SelectItem(int row);

  // The quick filter: only the rows whose title, author or genre hold every word of the text
  // (blanks apart; case, and ё against е, aside) are shown, an empty text shows them all. The
  // rows keep their order, and the selected book stays selected while it is shown (else the
  // first row is).
  void setFilterText(const QString& text);
  // The first columns, which the filter looks at.
  static constexpr int kFilterColumnCount = 3;

  // The find.
  void onEditFind();
  void onEditRepeat();
  void onFindReplace(unsigned flags);
  const FindState& findState() const { return m_findState; }
  int lastMatchIndex() const { return m_lastMatchIndex; }

  bool handlesCommand(CommandId command) const override;
  void onCommand(CommandId command) override;

 signals:
  // A search found nothing; the system beeps too.
  void beeped();

 protected:
  std::string_view cellText(std::int32_t item, int column) const override;
  void textsOnce(std::int32_t item, std::string& storage, std::span<std::string_view> texts) const override;
  std::size_t rowTexts(std::int32_t item, int columnCount,
                       std::span<std::string_view, kMaxRowParts> parts) const override;
  // Searches and sorts read the catalogue file's bytes, not the rows' texts.
  std::unique_ptr<ListRowMatcher> rowMatcher(int columnCount, std::string_view pattern,
                                             const unsigned char* fold) const override;
  bool columnSortKeys(int column, bool numeric, std::int32_t itemCount, ColumnSortKeys& keys) const override;
  std::string contentIdentity() const override { return m_contentIdentity; }
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class LoadProgress;

  // Runs the search with the state; false when nothing was found.
  bool searchNext();
  // Shows the rows that hold the words, from those shown now when they only narrow the last words.
  void applyFilter(std::vector<std::string> words, bool mayNarrow);
  void beep();

  const BookTable* m_table = nullptr;
  FindState m_findState;
  int m_lastMatchIndex = 0;
  std::vector<std::string> m_filterWords;  // folded, as FilterWords gives them
  std::string m_contentIdentity;  // the catalogue file loaded: where it lies, its size and time
};
