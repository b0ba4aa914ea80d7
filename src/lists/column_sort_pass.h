#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class CListCtrlSort;

// One sort key per row for one pass: the row's text in the sort column (or its value) and the
// item that the row holds, so the item moves with its key and keeps its own data value.
struct TextSortKey {
  std::string_view text;  // code page 1251, alive as long as the item
  std::int32_t item;
  std::uint32_t rank;  // the text's place among the column's distinct texts
};

struct NumberSortKey {
  std::int32_t value;  // the text as atoi reads it
  std::int32_t item;
};

// Negative, zero or positive as `first` goes before, beside or after `second`.
int CompareNumberAscending(const NumberSortKey& first, const NumberSortKey& second);
int CompareNumberDescending(const NumberSortKey& first, const NumberSortKey& second);
int CompareTextAscending(const TextSortKey& first, const TextSortKey& second);
int CompareTextDescending(const TextSortKey& first, const TextSortKey& second);

// One stable sort of a list by one column, in the order of the comparison functions above.
// Construction reads every row's text in the column once; Sort orders the rows, keeping the
// order of rows whose keys compare equal.
class ColumnSortPass {
 public:
  ColumnSortPass(CListCtrlSort& list, int column, bool numeric);
  virtual ~ColumnSortPass();
  ColumnSortPass(const ColumnSortPass&) = delete;
  ColumnSortPass& operator=(const ColumnSortPass&) = delete;

  void Sort(bool ascending);

 private:
  CListCtrlSort& m_list;
  int m_column;
  bool m_numeric;
  std::vector<TextSortKey> m_textKeys;
  std::uint32_t m_rankCount = 0;
  std::vector<NumberSortKey> m_numberKeys;
};
