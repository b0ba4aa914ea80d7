#pragma once

#include "lists/list_ctrl_sort.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BookTable;

// The books a full-text query found, best first: title, author, genre, disc, the number of hits
// and the best sentence, its words marked. Sorts by its columns like the other lists; Enter or a
// double-click chooses the row's book.
class CSearchResultsCtrl : public CListCtrlSort {
  Q_OBJECT

 public:
  static constexpr const char* kKeyName = "SearchResults";
  static constexpr int kSnippetColumn = 5;
  static constexpr int kSnippetWidth = 500;

  struct Result {
    std::int32_t record = 0;
    int hits = 0;
  };
  // Characters of a snippet that are the query's words: the first and the one past the last.
  using Marks = std::vector<std::pair<int, int>>;

  CSearchResultsCtrl(SettingsStore& settings, const BookTable& table, QWidget* parent = nullptr);

  void setResults(const std::vector<Result>& results);
  // The snippet of one result, by its place in the list given to setResults (code page 1251),
  // its marked words shown bold.
  void setSnippet(std::size_t result, std::string snippet, Marks marks = {});
  // In place of the snippet, a word on why there is none (code page 1251), shown grey and
  // italic until a snippet comes.
  void setNote(std::size_t result, std::string note);
  bool rowHasNote(int row) const;
  const Marks& snippetMarks(std::size_t result) const { return m_rows[result].marks; }
  // The marks of the snippet a row of the list shows.
  const Marks& marksOfRow(int row) const;
  std::size_t resultCount() const { return m_rows.size(); }
  std::int32_t recordOfResult(std::size_t result) const { return m_rows[result].record; }

 protected:
  std::string_view cellText(std::int32_t item, int column) const override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Row {
    std::int32_t record;
    std::string hits;
    std::string snippet;
    Marks marks;
    bool note = false;  // the snippet is a note
  };

  const BookTable& m_table;
  std::vector<Row> m_rows;  // by item
  bool m_snippetWidened = false;
};
