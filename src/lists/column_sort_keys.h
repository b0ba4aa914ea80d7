#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class ListRowModel;

// What the sort passes need of one column, by item: its texts with their ranks, or the numbers
// its texts begin with. The items' texts never change while the items stay, so a list keeps
// these from one sort to the next instead of ranking a column anew for every pass.
struct ColumnSortKeys {
  bool numeric = false;
  std::vector<std::string_view> texts;  // text columns, unless their source ranked them itself
  std::vector<std::uint32_t> ranks;     // text columns: the order of the text comparison
  std::uint32_t rankCount = 0;
  std::vector<std::int32_t> values;     // numeric columns
};

// From the source's own keys when it has them (ListTextSource::columnSortKeys), otherwise from
// every item's text.
ColumnSortKeys ReadColumnSortKeys(const ListRowModel& rows, int column, bool numeric);
