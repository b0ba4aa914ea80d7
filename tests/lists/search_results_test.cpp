/*
 * Checks that search results given to the list a second and third time come out in the sort order
 * already chosen in its header, with no new click. Each result is a pair whose second number shows
 * up in the hits column, and that column's texts are read back row by row.
 */
#include "catalogue/book_table.h"
#include "lists/search_results_ctrl.h"
#include "platform/settings_store.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kHitsColumn = 4;

std::vector<std::string> Hits(const CSearchResultsCtrl& list) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.itemCount(); ++row) {
    texts.emplace_back(list.itemText(row, kHitsColumn));
  }
  return texts;
}

TEST(SearchResultsTest, ANewQuerysBooksComeInTheOrderTheHeaderShows) {
  MemorySettingsStore settings;
  BookTable table;
  CSearchResultsCtrl list(settings, table);
  list.resize(600, 300);
  list.show();
  list.setResults({{1, 3}, {2, 12}, {3, 7}});
  EXPECT_EQ(Hits(list), (std::vector<std::string>{"3", "12", "7"})) << "unsorted: as ranked";
  ClickHeader(list, kHitsColumn);  // most hits first
  // Numbers decide here, not text: as text, 12 would come last.
  ASSERT_EQ(Hits(list), (std::vector<std::string>{"12", "7", "3"}));
  // No click follows, so setResults itself must apply the kept descending sort.
  list.setResults({{4, 2}, {5, 9}, {6, 30}, {7, 5}});
  EXPECT_EQ(Hits(list), (std::vector<std::string>{"30", "9", "5", "2"}));
  EXPECT_EQ(list.sortColumns(), (std::vector<int>{kHitsColumn}));
  ClickHeader(list, kHitsColumn);  // the other way, as the next click always goes
  EXPECT_EQ(Hits(list), (std::vector<std::string>{"2", "5", "9", "30"}));
  list.setResults({{1, 3}, {2, 12}, {3, 7}});
  EXPECT_EQ(Hits(list), (std::vector<std::string>{"3", "7", "12"}));
}

}  // namespace
