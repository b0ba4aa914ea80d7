/*
 * Follows column widths on their round trip through the settings. A TableList reads the text
 * stored under "ColumnWidths" and its own key when it is constructed, and writes its current
 * widths back under that key when it is destroyed. The round-trip tests therefore share one
 * MemorySettingsStore between a list that dies in an inner scope and whatever reads the store
 * afterwards. A table of parameter cases covers the parsing, and the last two tests check how a
 * new list is set up from its column specs.
 */
#include "lists/sort_header_ctrl.h"
#include "platform/settings_store.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <ostream>

namespace {

// Seven columns whose table widths are never the restored ones.
const std::vector<ColumnSpec> kSevenColumns = {
    {"A", 0, 150, 0}, {"B", 0, 150, 0}, {"C", 0, 80, 0}, {"D", 0, 80, 1},
    {"E", 0, 100, 0}, {"F", 0, 40, 0},  {"G", 0, 40, 0},
};

struct RestoreCase {
  const char* name;
  // Kept apart from an empty string: nullopt skips the write, so the key does not exist, while ""
  // stores a value with no fields. Both must end in the fallback width of 70.
  std::optional<std::string> stored;  // nothing: no value at all
  std::vector<int> widths;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RestoreCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RestoreColumnWidthsTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreColumnWidthsTest, GivesEveryColumnItsStoredWidthOrSeventy) {
  const RestoreCase& c = GetParam();
  MemorySettingsStore settings;
  if (c.stored) {
    settings.writeText("ColumnWidths", "BookList", *c.stored);
  }
  TableList list(settings, kSevenColumns, "BookList");
  // The column count comes from the specs, however few fields the stored text has.
  EXPECT_EQ(list.GetColumnCount(), 7);
  EXPECT_EQ(Widths(list), c.widths);
}

// Each field is read as a leading number and then limited to 70..65535. "12abc" reads as 12 and is
// raised to 70, "200abc" gives 200, and "+80" gives 80. 2147483647 still fits an int and is
// capped, but 2147483648 does not fit and falls back to 70. The names double as test names, so
// they must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreColumnWidthsTest,
    ::testing::Values(
        RestoreCase{"NothingStored", std::nullopt, {70, 70, 70, 70, 70, 70, 70}},
        RestoreCase{"BelowSeventyRaised", "150,40,80,80,100,70,69,", {150, 70, 80, 80, 100, 70, 70}},
        RestoreCase{"TwoFieldsOnly", "120,300,", {120, 300, 70, 70, 70, 70, 70}},
        RestoreCase{"NoTrailingComma", "90,91,92,93,94,95,96", {90, 91, 92, 93, 94, 95, 96}},
        RestoreCase{"LeadingBlank", " 120,\t130,", {120, 130, 70, 70, 70, 70, 70}},
        RestoreCase{"NumberThenLetters", "12abc,200abc,", {70, 200, 70, 70, 70, 70, 70}},
        RestoreCase{"NotANumber", "abc,,x,", {70, 70, 70, 70, 70, 70, 70}},
        RestoreCase{"ZeroAndNegative", "0,-150,+80,", {70, 70, 80, 70, 70, 70, 70}},
        RestoreCase{"TooLargeForAnInt", "99999999999,2147483648,-99999999999,", {70, 70, 70, 70, 70, 70, 70}},
        RestoreCase{"LargestIntIsCapped", "2147483647,", {65535, 70, 70, 70, 70, 70, 70}},
        RestoreCase{"EmptyText", "", {70, 70, 70, 70, 70, 70, 70}}),
    [](const ::testing::TestParamInfo<RestoreCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(ColumnWidthsTest, StoredWidthIsTheFieldOfTheColumnIndex) {
  MemorySettingsStore settings;
  settings.writeText("ColumnWidths", "HistoryList", "70,350,250,");
  TableList list(settings, {{"N", 0, 10, 1}, {"T", 0, 10, 0}, {"A", 0, 10, 0}}, "HistoryList");
  EXPECT_EQ(list.GetStoredColumnWidth(0), 70);
  EXPECT_EQ(list.GetStoredColumnWidth(1), 350);
  EXPECT_EQ(list.GetStoredColumnWidth(2), 250);
  // Index 3 lies past the three stored fields and gives 0, not the 70 a restored column would fall
  // back to.
  EXPECT_EQ(list.GetStoredColumnWidth(3), 0);
}

TEST(ColumnWidthsTest, DestroyingTheListStoresEveryWidthAsDecimalAndComma) {
  MemorySettingsStore settings;
  {
    TableList list(settings, {{"N", 0, 10, 1}, {"T", 0, 10, 0}, {"A", 0, 10, 0}}, "HistoryList");
    list.setColumnWidth(1, 350);
    list.setColumnWidth(2, 250);
    // Changing a width touches the view alone; the store has no key until the list is destroyed.
    EXPECT_FALSE(settings.contains("ColumnWidths", "HistoryList"));
  }
  EXPECT_EQ(settings.readText("ColumnWidths", "HistoryList", "?"), "70,350,250,");
}

TEST(ColumnWidthsTest, WidenedAndNarrowedColumnsComeBackOnTheNextCreation) {
  MemorySettingsStore settings;
  {
    TableList list(settings, kSevenColumns, "BookList");
    list.setColumnWidth(1, 200);
    list.setColumnWidth(4, 30);
  }
  // The lower limit applies on reading, not on writing: column 4 is saved as 30 and comes back as
  // 70.
  EXPECT_EQ(settings.readText("ColumnWidths", "BookList", ""), "70,200,70,70,30,70,70,");
  TableList again(settings, kSevenColumns, "BookList");
  EXPECT_EQ(Widths(again), (std::vector<int>{70, 200, 70, 70, 70, 70, 70}));
}

TEST(ColumnWidthsTest, WidthsBelongToColumnIndicesNotToTheDraggedOrder) {
  MemorySettingsStore settings;
  {
    TableList list(settings, kSevenColumns, "BookList");
    CSortHeaderCtrl& header = list.headerCtrl();
    // moveSection takes visual positions, so the logical column 2 is translated first.
    header.moveSection(header.visualIndex(2), 0);  // column 2 dragged in front of column 0
    ASSERT_EQ(header.logicalIndex(0), 2);
    list.setColumnWidth(0, 110);
    list.setColumnWidth(2, 220);
  }
  EXPECT_EQ(settings.readText("ColumnWidths", "BookList", ""), "110,70,220,70,70,70,70,");
  TableList again(settings, kSevenColumns, "BookList");
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(again.headerCtrl().visualIndex(column), column) << "the order is not stored";
  }
  EXPECT_EQ(Widths(again), (std::vector<int>{110, 70, 220, 70, 70, 70, 70}));
}

TEST(ColumnWidthsTest, EachListKeepsItsOwnKey) {
  MemorySettingsStore settings;
  settings.writeText("ColumnWidths", "BookList", "300,");
  settings.writeText("ColumnWidths", "HistoryList", "90,");
  TableList books(settings, kSevenColumns, "BookList");
  TableList history(settings, {{"N", 0, 70, 1}}, "HistoryList");
  EXPECT_EQ(books.columnWidth(0), 300);
  EXPECT_EQ(history.columnWidth(0), 90);
}

TEST(ListCreationTest, IsAReportWithGridLinesDraggableHeadersAndFullRowSelection) {
  MemorySettingsStore settings;
  TableList list(settings, kSevenColumns);
  EXPECT_TRUE(list.showGrid());
  EXPECT_TRUE(list.headerCtrl().sectionsMovable());
  EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
  // The same object, so tests that drive headerCtrl() act on the header the view shows.
  EXPECT_EQ(list.horizontalHeader(), &list.headerCtrl());
  EXPECT_FALSE(list.verticalHeader()->isVisible());
}

TEST(ListCreationTest, ColumnsTakeTheirTitlesAndNumericMarksFromTheTable) {
  MemorySettingsStore settings;
  TableList list(settings, {{"Название", 0, 150, 0}, {"Размер", 0, 80, 1}, {"Диск", 0, 40, 2}});
  EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Название"));
  EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Размер"));
  EXPECT_FALSE(list.IsNumericColumn(0));
  EXPECT_TRUE(list.IsNumericColumn(1));
  EXPECT_FALSE(list.IsNumericColumn(2)) << "only 1 marks a numeric column";
}

}  // namespace
