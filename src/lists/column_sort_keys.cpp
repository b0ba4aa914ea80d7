#include "lists/column_sort_keys.h"

#include "lists/folded_text_ranks.h"
#include "platform/leading_int.h"
#include "lists/list_row_model.h"
#include "lists/list_text_source.h"

ColumnSortKeys ReadColumnSortKeys(const ListRowModel& rows, int column, bool numeric) {
  ColumnSortKeys keys;
  keys.numeric = numeric;
  const int count = rows.allItemCount();
  if (rows.source().columnSortKeys(column, numeric, count, keys)) {
    keys.numeric = numeric;
    return keys;
  }
  keys = ColumnSortKeys();
  keys.numeric = numeric;
  // Item by item: the order in which the texts were added and mostly lie in memory, not the row
  // order of an earlier sort.
  keys.texts.reserve(static_cast<std::size_t>(count));
  for (std::int32_t item = 0; item < count; ++item) {
    keys.texts.push_back(rows.textOfItem(item, column));
  }
  if (numeric) {
    keys.values.reserve(keys.texts.size());
    for (const std::string_view text : keys.texts) {
      keys.values.push_back(ReadLeadingInt(text).value);
    }
    keys.texts.clear();
    keys.texts.shrink_to_fit();
    return keys;
  }
  FoldedTextRanks ranked = RankFoldedTexts(keys.texts);
  keys.ranks = std::move(ranked.ranks);
  keys.rankCount = ranked.rankCount;
  return keys;
}
