#include "lists/column_sort_pass.h"

#include "lists/ansi_text_order.h"
#include "lists/leading_int.h"
#include "lists/list_ctrl_sort.h"
#include "lists/list_row_model.h"

#include <algorithm>

namespace {

int CompareValues(std::int32_t first, std::int32_t second) {
  return first == second ? 0 : (first > second ? 1 : -1);
}

int CompareTexts(const TextSortKey& first, const TextSortKey& second) {
  if (first.prefix != second.prefix) {
    return first.prefix < second.prefix ? -1 : 1;
  }
  return CompareAnsiTextFolded(first.text, second.text);
}

// The comparison is a template argument so that the sort inlines it.
template <auto Compare, typename Key>
void StableSortBy(std::vector<Key>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return Compare(a, b) < 0; });
}

template <typename Key>
std::vector<std::int32_t> ItemsInKeyOrder(const std::vector<Key>& keys) {
  std::vector<std::int32_t> items;
  items.reserve(keys.size());
  for (const Key& key : keys) {
    items.push_back(key.item);
  }
  return items;
}

}  // namespace

int CompareNumberAscending(const NumberSortKey& first, const NumberSortKey& second) {
  return CompareValues(first.value, second.value);
}

int CompareNumberDescending(const NumberSortKey& first, const NumberSortKey& second) {
  return CompareValues(second.value, first.value);
}

int CompareTextAscending(const TextSortKey& first, const TextSortKey& second) {
  return CompareTexts(first, second);
}

int CompareTextDescending(const TextSortKey& first, const TextSortKey& second) {
  return CompareTexts(second, first);
}

ColumnSortPass::ColumnSortPass(CListCtrlSort& list, int column, bool numeric)
    : m_list(list), m_column(column), m_numeric(numeric) {
  const ListRowModel& rows = m_list.rowModel();
  const int count = rows.itemCount();
  if (m_numeric) {
    m_numberKeys.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
      m_numberKeys.push_back({ReadLeadingInt(rows.itemText(row, m_column)).value, rows.itemAt(row)});
    }
  } else {
    m_textKeys.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
      const std::string_view text = rows.itemText(row, m_column);
      m_textKeys.push_back({FoldedPrefix(text), text, rows.itemAt(row)});
    }
  }
}

ColumnSortPass::~ColumnSortPass() = default;

void ColumnSortPass::Sort(bool ascending) {
  std::vector<std::int32_t> order;
  if (m_numeric) {
    ascending ? StableSortBy<CompareNumberAscending>(m_numberKeys)
              : StableSortBy<CompareNumberDescending>(m_numberKeys);
    order = ItemsInKeyOrder(m_numberKeys);
  } else {
    ascending ? StableSortBy<CompareTextAscending>(m_textKeys) : StableSortBy<CompareTextDescending>(m_textKeys);
    order = ItemsInKeyOrder(m_textKeys);
  }
  m_list.rowModel().applyOrder(std::move(order));
}
