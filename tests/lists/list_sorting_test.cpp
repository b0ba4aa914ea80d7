/*
 * Clicks the headers of a small sortable list with Qt mouse events and checks the row order, the
 * key columns, the arrows and the direction each column takes next. The fixture's tests share a
 * path: fill adds rows in a known order, ClickHeader drives the sort, and columnTexts, rowsAsText
 * or imageOf read the result back. Directions carry over from click to click, so the order of
 * clicks is part of a test's input. The tests outside the fixture call the key list, the number
 * comparison and the sort pass directly, the last of them against std::stable_sort.
 */
#include "lists/column_sort_pass.h"
#include "lists/list_row_model.h"
#include "lists/sort_bitmaps.h"
#include "lists/sort_header_ctrl.h"
#include "platform/settings_store.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Three text columns A, B, C and one numeric column N; item data 100 + the row it was added as.
class ListSortingTest : public ::testing::Test {
 protected:
  static constexpr int A = 0, B = 1, C = 2, N = 3;

  // Numbering starts at 100 on each call, so a row's data is never equal to its row number and the
  // two can't be mixed up in an expectation.
  void fill(const std::vector<Texts>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      m_list.addRow(rows[i], static_cast<std::int32_t>(100 + i));
    }
  }
  // The rows as "A B C" strings, to read orders at a glance.
  std::vector<std::string> rowsAsText() const {
    std::vector<std::string> rows;
    for (int row = 0; row < m_list.itemCount(); ++row) {
      // itemText gives code page 1251 bytes and nothing converts them here, so this helper suits
      // ASCII cells; columnTexts is the one that converts to UTF-8.
      rows.push_back(std::string(m_list.itemText(row, A)) + ' ' + std::string(m_list.itemText(row, B)) +
                     ' ' + std::string(m_list.itemText(row, C)));
    }
    return rows;
  }
  // The arrow that the column's header shows: "up", "down", "none" or "other".
  std::string imageOf(int column) const {
    const CSortHeaderCtrl& header = m_list.headerCtrl();
    // The format bit has to be asked first: a header item keeps its bitmap after the arrow is
    // cleared, so the bitmap alone would report an arrow that is no longer drawn.
    if ((header.itemFormat(column) & CSortHeaderCtrl::kFormatBitmap) == 0) {
      return "none";
    }
    const QImage shown = header.itemBitmap(column)->toImage();
    // QImage's equality also compares the pixel format, so the loaded arrow is converted to the
    // format of the shown one before the two are compared.
    if (shown == LoadSortBitmap(SortBitmap::Ascending).convertToFormat(shown.format())) return "up";
    if (shown == LoadSortBitmap(SortBitmap::Descending).convertToFormat(shown.format())) return "down";
    return "other";
  }

  // Members are built in the order of declaration, and the list takes the store by reference, so
  // the store must stay above the list.
  MemorySettingsStore m_settings;
  // The last field is 1 for N alone, the column whose texts are ordered as numbers.
  TableList m_list{m_settings, {{"A", 0, 80, 0}, {"B", 0, 80, 0}, {"C", 0, 80, 0}, {"N", 0, 80, 1}}};
};

TEST_F(ListSortingTest, ClicksOnOneColumnAlternateStartingDescending) {
  fill({{"b", "", ""}, {"c", "", ""}, {"a", "", ""}});
  ClickHeader(m_list, A);
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"c", "b", "a"}));
  EXPECT_EQ(imageOf(A), "down");
  ClickHeader(m_list, A);
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"a", "b", "c"}));
  EXPECT_EQ(imageOf(A), "up");
  ClickHeader(m_list, A);
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"c", "b", "a"}));
  EXPECT_EQ(imageOf(A), "down");
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{A}));
}

TEST_F(ListSortingTest, EveryColumnRemembersItsOwnDirection) {
  fill({{"b", "y", ""}, {"a", "z", ""}, {"c", "x", ""}});
  // Rows become c, b, a by A. This click also turns A's next direction to ascending, which the
  // click on A further down relies on.
  ClickHeader(m_list, A);  // A descending
  ClickHeader(m_list, B);  // B descending: a plain click replaces the sort
  EXPECT_EQ(m_list.columnTexts(B), (Texts{"z", "y", "x"}));
  EXPECT_EQ(imageOf(A), "none") << "a plain click clears the other bitmaps";
  EXPECT_EQ(imageOf(B), "down");
  ClickHeader(m_list, A);  // A's second click: ascending
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"a", "b", "c"}));
  EXPECT_EQ(imageOf(A), "up");
  EXPECT_EQ(imageOf(B), "none");
  EXPECT_TRUE(m_list.IsSortAscending(B)) << "B's next sort is ascending";
  // A has gone down and then up, so its next turn is down again. IsSortAscending gives the coming
  // direction, not the one on screen, where the arrow points up.
  EXPECT_FALSE(m_list.IsSortAscending(A));
}

TEST_F(ListSortingTest, RightAndMiddleClicksChangeNothing) {
  fill({{"b", "", ""}, {"a", "", ""}});
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    ClickHeader(m_list, A, button);
    // With Ctrl the same button must not add a key either. Nothing is reset between the two
    // buttons, so a change made by the first would also fail the checks of the second.
    ClickHeader(m_list, A, button, Qt::ControlModifier);
    EXPECT_EQ(m_list.columnTexts(A), (Texts{"b", "a"}));
    EXPECT_EQ(m_list.GetSortColumnCount(), 0);
    EXPECT_EQ(imageOf(A), "none");
    // False is the state before any click: the first sort of a column goes descending.
    EXPECT_FALSE(m_list.IsSortAscending(A));
  }
}

TEST_F(ListSortingTest, CtrlClickBeforeAnySortActsAsAPlainClick) {
  fill({{"a", "", ""}, {"c", "", ""}, {"b", "", ""}});
  ClickHeader(m_list, B, Qt::LeftButton);
  ClickHeader(m_list, A, Qt::LeftButton);  // replaces the sort by B
  EXPECT_EQ(imageOf(B), "none");
  // The keys live in the list and the arrows in the header, so each has to be cleared by its own
  // call to get back to an unsorted look.
  m_list.ClearSortColumns();
  m_list.headerCtrl().ClearAllSortImages();
  // With no key left there is nothing to add to, so C becomes the sole key. C was not clicked
  // before, hence the descending start.
  ClickHeader(m_list, C, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{C}));
  EXPECT_EQ(imageOf(C), "down");
}

// Rows that tell the key order apart: A has ties, B breaks some of them.
const std::vector<Texts> kKeyedRows = {
    {"x", "2", "r"}, {"y", "1", "s"}, {"x", "1", "t"}, {"y", "2", "u"}, {"x", "3", "v"},
};

TEST_F(ListSortingTest, CtrlClickAddsAKeyThatDecidesAmongEqualRows) {
  fill(kKeyedRows);
  ClickHeader(m_list, A);                                     // A descending
  ClickHeader(m_list, B, Qt::LeftButton, Qt::ControlModifier);  // then B, descending
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{A, B}));
  // A descending puts both y rows before the three x rows. B then decides inside each group: 2, 1
  // for y and 3, 2, 1 for x.
  EXPECT_EQ(rowsAsText(), (Texts{"y 2 u", "y 1 s", "x 3 v", "x 2 r", "x 1 t"}));
  EXPECT_EQ(imageOf(A), "down") << "A keeps its bitmap";
  EXPECT_EQ(imageOf(B), "down");
  EXPECT_TRUE(m_list.IsSortAscending(A)) << "A keeps its direction";
  EXPECT_TRUE(m_list.IsSortAscending(B));

  // B already is the last key, so the key list stays A, B and just B's direction turns: 1, 2 for y
  // and 1, 2, 3 for x.
  ClickHeader(m_list, B, Qt::LeftButton, Qt::ControlModifier);  // the last key again: B flips
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{A, B}));
  EXPECT_EQ(rowsAsText(), (Texts{"y 1 s", "y 2 u", "x 1 t", "x 2 r", "x 3 v"}));
  EXPECT_EQ(imageOf(A), "down");
  EXPECT_EQ(imageOf(B), "up");
}

TEST_F(ListSortingTest, CtrlClickOnTheFirstKeyMakesItTheLastOne) {
  fill(kKeyedRows);
  ClickHeader(m_list, A);                                       // A descending
  ClickHeader(m_list, B, Qt::LeftButton, Qt::ControlModifier);  // A, B (B descending)
  // A leaves the front and comes back as the last key, and as this is its second click it turns
  // ascending. B moves up to first key without a turn of its own.
  ClickHeader(m_list, A, Qt::LeftButton, Qt::ControlModifier);  // B, A: A ascending, B stays descending
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{B, A}));
  // B descending gives the groups 3, 2, 1. Inside 2 and inside 1, A ascending puts x before y.
  EXPECT_EQ(rowsAsText(), (Texts{"x 3 v", "x 2 r", "y 2 u", "x 1 t", "y 1 s"}));
  EXPECT_EQ(imageOf(A), "up");
  EXPECT_EQ(imageOf(B), "down");
  EXPECT_FALSE(m_list.IsSortAscending(A));
  EXPECT_TRUE(m_list.IsSortAscending(B));
}

TEST_F(ListSortingTest, ThreeKeysEachInItsOwnDirection) {
  fill({{"x", "1", "b"}, {"x", "1", "a"}, {"x", "2", "c"}, {"w", "1", "d"}, {"x", "1", "c"}});
  // The plain clicks down to the last one on A are there to set directions. A goes down, then up;
  // B goes down, then up, so that its next turn is down. The last plain click leaves A as the only
  // key, and the two Ctrl clicks add B and C behind it.
  ClickHeader(m_list, A);                                       // A descending
  ClickHeader(m_list, B);                                       // plain: B descending
  ClickHeader(m_list, B);                                       // plain: B ascending
  ClickHeader(m_list, A);                                       // plain: A ascending
  ClickHeader(m_list, B, Qt::LeftButton, Qt::ControlModifier);  // A asc, B desc
  ClickHeader(m_list, C, Qt::LeftButton, Qt::ControlModifier);  // A asc, B desc, C desc
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{A, B, C}));
  // w comes first by A ascending. Among the x rows B descending puts 2 before the 1s, and the
  // three x 1 rows are told apart by C descending: c, b, a.
  EXPECT_EQ(rowsAsText(), (Texts{"w 1 d", "x 2 c", "x 1 c", "x 1 b", "x 1 a"}));
}

// The keys to set up, the one of them to move, and the key order expected afterwards. The column
// must be among the keys.
struct MoveCase {
  std::vector<int> keys;
  int column;
  std::vector<int> after;
};

TEST(MoveSortColumnToEndTest, MovesTheColumnBehindTheOtherKeys) {
  const std::vector<MoveCase> cases = {
      {{0, 1, 2}, 0, {1, 2, 0}}, {{0, 1, 2}, 1, {0, 2, 1}}, {{0, 1, 2}, 2, {0, 1, 2}},
      {{5}, 5, {5}},             {{3, 6}, 3, {6, 3}},
  };
  MemorySettingsStore settings;
  TableList list(settings, {{"0", 0, 70, 0}, {"1", 0, 70, 0}, {"2", 0, 70, 0}, {"3", 0, 70, 0},
                            {"4", 0, 70, 0}, {"5", 0, 70, 0}, {"6", 0, 70, 0}});
  for (const MoveCase& c : cases) {
    list.ClearSortColumns();
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      // The second argument adds the column behind the existing keys; without it the column
      // replaces them. For keys 0, 1, 2 the calls pass false, true, true. The list has no rows, so
      // the key order is all that changes.
      list.SortByColumn(c.keys[i], i > 0);
    }
    ASSERT_EQ(list.sortColumns(), c.keys);
    // The result is the number of keys, while FindSortColumn gives a position counted from 0.
    // Moving 1 in 0, 1, 2 returns 3 and leaves column 1 at position 2.
    EXPECT_EQ(list.MoveSortColumnToEnd(c.column), static_cast<int>(c.keys.size()));
    EXPECT_EQ(list.sortColumns(), c.after);
    EXPECT_EQ(list.FindSortColumn(c.column), static_cast<int>(c.keys.size()) - 1);
  }
}

TEST_F(ListSortingTest, NumericColumnSortsByTheLeadingNumber) {
  fill({{"", "", "", "9"}, {"", "", "", "10"}, {"", "", "", "-5"}, {"", "", "", "abc"}});
  ClickHeader(m_list, N);
  // A text without a leading number counts as 0, so abc stands between 9 and -5. Ordered as text,
  // 9 would come before 10 here.
  EXPECT_EQ(m_list.columnTexts(N), (Texts{"10", "9", "abc", "-5"}));
  ClickHeader(m_list, N);
  EXPECT_EQ(m_list.columnTexts(N), (Texts{"-5", "abc", "9", "10"}));
}

TEST_F(ListSortingTest, TextColumnSortsByFoldedBytes) {
  fill({{"apple", "", ""}, {"Яма", "", ""}, {"Apple", "", ""}, {"", "", ""}, {"азбука", "", ""},
        {"Ёлка", "", ""}, {"Zoo", "", ""}, {"[x]", "", ""}});
  ClickHeader(m_list, A);
  ClickHeader(m_list, A);
  // The order is that of code page 1251 bytes with Latin capitals folded: [ is 0x5B, a is 0x61, Z
  // counts as z, 0x7A, then Ё 0xA8, Я 0xDF and а 0xE0. Cyrillic capitals are not folded, so Яма
  // precedes азбука.
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"", "[x]", "apple", "Apple", "Zoo", "Ёлка", "Яма", "азбука"}));
  ClickHeader(m_list, A);
  // apple stays before Apple although the direction turned: a descending sort is not the ascending
  // one read backwards, as ties are left in the order they had.
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"азбука", "Яма", "Ёлка", "Zoo", "apple", "Apple", "[x]", ""}))
      << "equal texts keep the order of the previous sort";
}

TEST_F(ListSortingTest, ItemDataSelectionAndFocusMoveWithTheirRows) {
  fill({{"c", "", ""}, {"a", "", ""}, {"d", "", ""}, {"b", "", ""}});
  const QModelIndex chosen = m_list.model()->index(2, 0);  // "d", data 102
  // One call sets both the current index and the selected row, so both can be followed through the
  // two sorts. The row goes from 2 to 0 and then to 3.
  m_list.selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ClickHeader(m_list, A);
  ClickHeader(m_list, A);
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"a", "b", "c", "d"}));
  // The rows were added as c 100, a 101, d 102, b 103, so the data in the order a, b, c, d is 101,
  // 103, 100, 102.
  EXPECT_EQ(m_list.dataInRowOrder(), (std::vector<std::int32_t>{101, 103, 100, 102}));
  EXPECT_EQ(m_list.firstSelectedRow(), 3);
  EXPECT_EQ(m_list.currentIndex().row(), 3);
  EXPECT_EQ(m_list.rowModel().data(m_list.model()->index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("d"));
}

TEST_F(ListSortingTest, EmptyAndOneRowListsStillSwitchTheArrow) {
  // The list has no rows yet. The click must still record the key, turn the direction and show the
  // arrow, so that the next click with one row goes up.
  ClickHeader(m_list, A);
  EXPECT_EQ(imageOf(A), "down");
  EXPECT_TRUE(m_list.IsSortAscending(A));
  fill({{"only", "", ""}});
  ClickHeader(m_list, A);
  EXPECT_EQ(imageOf(A), "up");
  EXPECT_EQ(m_list.dataInRowOrder(), (std::vector<std::int32_t>{100}));
}

TEST_F(ListSortingTest, TheClickedItemIsTheColumnWhereverItWasDragged) {
  fill({{"b", "1", ""}, {"a", "3", ""}, {"c", "2", ""}});
  CSortHeaderCtrl& header = m_list.headerCtrl();
  // moveSection takes visual positions, so B's column index is translated first. The header then
  // shows B, A, C, N, and the click must still name column 1, not position 0.
  header.moveSection(header.visualIndex(B), 0);
  ClickHeader(m_list, B);
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{B}));
  EXPECT_EQ(m_list.columnTexts(B), (Texts{"3", "2", "1"}));
}

TEST_F(ListSortingTest, RefillingKeepsTheSortStateAndDoesNotSort) {
  fill({{"a", "", ""}, {"b", "", ""}});
  ClickHeader(m_list, A);
  // The sort was c descending kind of state: b, a with the arrow down. Removing the rows must
  // leave the key and arrow alone, and adding a, b again must not reorder them, so they stand as
  // added.
  m_list.deleteAllItems();
  fill({{"a", "", ""}, {"b", "", ""}});
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"a", "b"}));
  EXPECT_EQ(m_list.sortColumns(), (std::vector<int>{A}));
  EXPECT_EQ(imageOf(A), "down");
}

TEST_F(ListSortingTest, ASortAfterTheItemsChangedReadsTheNewTexts) {
  fill({{"b", "2", ""}, {"a", "1", ""}, {"c", "3", ""}});
  // These two clicks make the list read the old texts of both columns. Any sort key kept from them
  // would spoil the orders expected after the refill, which also has four rows instead of three.
  ClickHeader(m_list, A);
  ClickHeader(m_list, B);
  m_list.clearRows();
  fill({{"z", "9", ""}, {"x", "7", ""}, {"y", "8", ""}, {"w", "6", ""}});
  // Each column's second click sorts it ascending.
  ClickHeader(m_list, A);
  EXPECT_EQ(m_list.columnTexts(A), (Texts{"w", "x", "y", "z"}));
  ClickHeader(m_list, B);
  EXPECT_EQ(m_list.columnTexts(B), (Texts{"6", "7", "8", "9"}));
}

// The two numbers and the exact result expected of the ascending comparison: -1, 0 or 1. The
// descending one must give its negative.
struct CompareCase {
  std::int32_t first;
  std::int32_t second;
  int ascending;
};

TEST(CompareNumberTest, SignedComparisonInBothDirections) {
  // The last pair guards against comparing by subtraction: INT32_MIN minus INT32_MAX does not fit
  // in 32 bits.
  const std::vector<CompareCase> cases = {{1, 2, -1}, {2, 1, 1}, {7, 7, 0}, {-5, 0, -1}, {INT32_MIN, INT32_MAX, -1}};
  for (const CompareCase& c : cases) {
    EXPECT_EQ(CompareNumberAscending({c.first, 0}, {c.second, 0}), c.ascending) << c.first << " " << c.second;
    EXPECT_EQ(CompareNumberDescending({c.first, 0}, {c.second, 0}), -c.ascending) << c.first << " " << c.second;
  }
}

// Every pass orders exactly as a stable sort with the comparison functions would.
TEST(ColumnSortPassTest, OrdersAsAStableSortWithTheComparisonFunctions) {
  // A fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The pieces are chosen for ties and near ties: abcdefgh and ABCDEFGH are equal once folded, and
  // abcdefghi differs from them just in its ninth byte.
  const std::vector<std::string> pieces = {"", "a", "A", "b", "Я", "я", "Ё", "ё", "[", "Z", "z", " ", "10", "-3",
                                           "abcdefgh", "ABCDEFGH", "abcdefghi", "№"};
  MemorySettingsStore settings;
  TableList list(settings, {{"T", 0, 70, 0}, {"N", 0, 70, 1}});
  for (int i = 0; i < 600; ++i) {
    std::string text;
    for (std::size_t n = random() % 4; n > 0; --n) {
      text += pieces[random() % pieces.size()];
    }
    // The numeric cell is a number from -20 to 20 with the text behind it: 5 and "a" give 5a, read
    // as 5, while 5 and "10" give 510. The data i is unique, so it shows where each of two tied
    // rows went.
    list.addRow({text, std::to_string(static_cast<int>(random() % 41) - 20) + text}, i);
  }
  for (const bool numeric : {false, true}) {
    // Each pass starts from the order the one before left. The second ascending pass thus meets
    // its ties in another order than the first did.
    for (const bool ascending : {true, false, true}) {
      const int column = numeric ? 1 : 0;
      std::vector<TextSortKey> texts;
      std::vector<NumberSortKey> numbers;
      // The keys are collected in the present row order, before the pass moves anything, because a
      // stable sort's result depends on where the tied rows stood.
      for (int row = 0; row < list.itemCount(); ++row) {
        const std::string_view text = list.itemText(row, column);
        texts.push_back({text, list.itemData(row), 0});
        numbers.push_back({std::atoi(std::string(text).c_str()), list.itemData(row)});
      }
      std::vector<std::int32_t> expected;
      if (numeric) {
        const auto compare = ascending ? CompareNumberAscending : CompareNumberDescending;
        // The comparison gives a negative, zero or positive number; "less than 0" turns it into
        // the strict ordering that std::stable_sort requires, with ties counting as not less.
        std::stable_sort(numbers.begin(), numbers.end(), [&](auto& a, auto& b) { return compare(a, b) < 0; });
        for (const NumberSortKey& key : numbers) expected.push_back(key.item);
      } else {
        const auto compare = ascending ? CompareTextAscending : CompareTextDescending;
        std::stable_sort(texts.begin(), texts.end(), [&](auto& a, auto& b) { return compare(a, b) < 0; });
        for (const TextSortKey& key : texts) expected.push_back(key.item);
      }
      ColumnSortPass pass(list, column, numeric);
      pass.Sort(ascending);
      ASSERT_EQ(list.dataInRowOrder(), expected) << (numeric ? "numeric" : "text") << (ascending ? " up" : " down");
    }
  }
}

}  // namespace
