/*
 * Sorts all of a list's items by one column with stable counting passes. The constructor pairs
 * each item with its number or text rank, in the present row order; Sort reorders these keys in
 * place and hands the items to the row model. Since the keys start in row order and no pass
 * disturbs ties, rows equal in this column stay in the order they had.
 */
#include "lists/column_sort_pass.h"

#include "lists/ansi_text_order.h"
#include "lists/column_sort_keys.h"
#include "lists/list_ctrl_sort.h"
#include "lists/list_row_model.h"

#include <algorithm>
#include <numeric>

namespace {

int CompareValues(std::int32_t first, std::int32_t second) {
  return first == second ? 0 : (first > second ? 1 : -1);
}

// A stable counting sort: keys of one bucket keep their order. Gives false, sorting nothing,
// when every key falls into one bucket.
template <typename Key, typename BucketOf>
bool CountingSort(std::vector<Key>& keys, std::size_t buckets, BucketOf bucketOf) {
  std::vector<std::size_t> starts(buckets + 1, 0);
  // Counts go one slot up, so that the running sum makes starts[b] the first place of bucket b:
  // counts 2, 0 and 3 become starts 0, 2, 2 and 5.
  for (const Key& key : keys) {
    ++starts[bucketOf(key) + 1];
  }
  // These are still plain counts: one equal to the number of keys means a single bucket has them
  // all. An empty list ends here too, as 0 equals 0.
  if (std::find(starts.begin(), starts.end(), keys.size()) != starts.end()) {
    return false;
  }
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<Key> sorted(keys.size());
  for (const Key& key : keys) {
    sorted[starts[bucketOf(key)]++] = key;
  }
  keys.swap(sorted);
  return true;
}

// Values as unsigned numbers in the order wanted: a least-significant-byte-first radix sort.
std::uint32_t SortValue(std::int32_t value, bool ascending) {
  // Flipping the sign bit puts negative numbers first: -1 becomes 0x7FFFFFFF and 0 becomes
  // 0x80000000. Descending inverts the bits instead of reversing the sorted keys, which would turn
  // ties around.
  const std::uint32_t biased = static_cast<std::uint32_t>(value) ^ 0x80000000u;
  return ascending ? biased : ~biased;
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
  return CompareAnsiTextFolded(first.text, second.text);
}

int CompareTextDescending(const TextSortKey& first, const TextSortKey& second) {
  return CompareAnsiTextFolded(second.text, first.text);
}

ColumnSortPass::ColumnSortPass(CListCtrlSort& list, int column, bool numeric)
    : m_list(list), m_column(column), m_numeric(numeric) {
  const ListRowModel& rows = m_list.rowModel();
  const ColumnSortKeys& keys = m_list.sortKeysOf(m_column, m_numeric);
  // Every item, shown or not: the rows that a filter hides keep their place in the order.
  const std::vector<std::int32_t>& order = rows.rowOrder();
  if (m_numeric) {
    m_numberKeys.reserve(order.size());
    for (const std::int32_t item : order) {
      m_numberKeys.push_back({keys.values[static_cast<std::size_t>(item)], item});
    }
    return;
  }
  // The rank orders keys exactly as CompareTextAscending does, equal texts sharing one.
  m_rankCount = keys.rankCount;
  m_textKeys.reserve(order.size());
  for (const std::int32_t item : order) {
    const auto at = static_cast<std::size_t>(item);
    // There are no texts when the source made the ranks itself; Sort needs only the rank.
    const std::string_view text = keys.texts.empty() ? std::string_view() : keys.texts[at];
    m_textKeys.push_back({text, item, keys.ranks[at]});
  }
}

ColumnSortPass::~ColumnSortPass() = default;

void ColumnSortPass::Sort(bool ascending) {
  std::vector<std::int32_t> order;
  if (m_numeric) {
    // Lowest byte first: each later pass keeps the order of the earlier ones among equal bytes. A
    // pass that finds one bucket may be skipped, since it would move nothing.
    for (int shift = 0; shift < 32; shift += 8) {
      CountingSort(m_numberKeys, 256, [ascending, shift](const NumberSortKey& key) {
        return (SortValue(key.value, ascending) >> shift) & 0xFFu;
      });
    }
    order = ItemsInKeyOrder(m_numberKeys);
  } else {
    const std::uint32_t last = m_rankCount == 0 ? 0 : m_rankCount - 1;
    CountingSort(m_textKeys, m_rankCount, [ascending, last](const TextSortKey& key) {
      // With 3 ranks, descending turns 0, 1, 2 into 2, 1, 0.
      return ascending ? key.rank : last - key.rank;
    });
    order = ItemsInKeyOrder(m_textKeys);
  }
  m_list.rowModel().applyOrder(std::move(order));
}
