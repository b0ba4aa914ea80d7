// Columns without a stored width fitted to their content, and the tooltips of cut cells.
#include "lists/column_fit.h"
#include "lists/sort_header_ctrl.h"
#include "platform/settings_store.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(FitColumnWidths, ContentWithinTheRoomTheWidestCutFirst) {
  struct Case {
    const char* what;
    std::vector<int> wanted;
    int room;
    std::vector<int> widths;
  };
  const std::vector<Case> cases = {
      {"room enough: each its content", {120, 300, 90}, 600, {120, 300, 90}},
      {"narrow content still gets the least", {20, 300}, 600, {70, 300}},
      {"short room: the widest two share what the others leave", {400, 300, 80, 90}, 500, {165, 165, 80, 90}},
      {"short room: the wider one is cut down to the narrower", {400, 150, 80}, 400, {170, 150, 80}},
      {"no room at all: the least", {400, 300}, 50, {70, 70}},
      {"no columns", {}, 300, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitColumnWidths(c.wanted, c.room, 70), c.widths) << c.what;
  }
}

TEST(HoldsWidth, OnlyAFieldThatBeginsWithANumber) {
  for (const char* field : {"120", " 80", "+5", "-150", "0", "12abc"}) {
    EXPECT_TRUE(HoldsWidth(field)) << field;
  }
  for (const char* field : {"", " ", "abc", "+", "-x"}) {
    EXPECT_FALSE(HoldsWidth(field)) << '"' << field << '"';
  }
}

const std::vector<ColumnSpec> kColumns = {
    {"N", 0, 150, 1}, {"Название", 0, 150, 0}, {"Автор", 0, 150, 0}, {"Диск", 0, 150, 0}};

TEST(WidestOfGuessed, MeasuresByFallingGuessAndLeavesWhatCannotReachTheWidest) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<GuessedText> texts;
    std::vector<int> widths;  // what measuring each text gives
    int least;
    WidestText widest;
    std::vector<std::size_t> measured;  // the texts measured, in that order
  };
  const std::vector<Case> cases = {
      {"the guessed widest is the widest: the far narrower are left",
       {{50, 0}, {200, 1}, {90, 2}, {120, 3}},
       {60, 210, 100, 130},
       30,
       {210, 1, false},
       {1}},
      {"a text guessed a little narrower can still be the widest",
       {{200, 0}, {190, 1}, {100, 2}},
       {205, 215, 110},
       30,
       {215, 1, false},
       {0, 1}},
      {"of equal widths, the first in order",
       {{150, 5}, {150, 2}, {149, 1}, {10, 0}},
       {160, 160, 160, 20},
       30,
       {160, 2, false},
       {0, 1, 2}},
      {"nothing wider than the header", {{20, 0}, {25, 1}}, {28, 33}, 40, {40, -1, false}, {1}},
      {"a text that the header equals leaves the header", {{20, 0}, {25, 1}}, {28, 40}, 40, {40, -1, false}, {1}},
      {"a text without a guess is measured, however the guesses stand",
       {{300, 0}, {kNone, 1}, {10, 2}},
       {310, 500, 20},
       30,
       {500, 1, false},
       {1, 0}},
      {"all close: all measured", {{100, 0}, {98, 1}}, {110, 108}, 30, {110, 0, true}, {0, 1}},
      {"no texts", {}, {}, 30, {30, -1, true}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> measured;
    const WidestText widest = WidestOfGuessed(c.texts, c.least, [&](std::size_t at) {
      measured.push_back(at);
      return c.widths[at];
    });
    EXPECT_EQ(widest.width, c.widest.width) << c.what;
    EXPECT_EQ(widest.index, c.widest.index) << c.what;
    EXPECT_EQ(widest.every, c.widest.every) << c.what;
    EXPECT_EQ(measured, c.measured) << c.what;
  }
}

class ColumnFitTest : public ::testing::Test {
 protected:
  // A list of three rows: short numbers, titles and authors of the given lengths, a disc text.
  std::unique_ptr<TableList> filled(int titleLength, int authorLength) {
    auto list = std::make_unique<TableList>(m_settings, kColumns, "HistoryList");
    for (int row = 0; row < 3; ++row) {
      std::string title;
      std::string author;
      for (int i = 0; i < titleLength - row; ++i) {
        title += "Ж";
      }
      for (int i = 0; i < authorLength; ++i) {
        author += "ш";
      }
      m_titles.push_back(title);
      list->addRow({std::to_string(row + 1), title, author, "№1"}, row);
    }
    QCoreApplication::processEvents();
    return list;
  }
  static int uncutWidth(const TableList& list, const std::string& utf8) {
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    return list.fontMetrics().horizontalAdvance(QString::fromStdString(utf8)) + 2 * margin + 1;
  }
  static int sum(const TableList& list) {
    int total = 0;
    for (int column = 0; column < list.GetColumnCount(); ++column) {
      total += list.columnWidth(column);
    }
    return total;
  }

  MemorySettingsStore m_settings;
  std::vector<std::string> m_titles;
};

TEST_F(ColumnFitTest, WithNothingStoredEachColumnFitsItsLongestTextAndTheShortOnesTheLeast) {
  const auto list = filled(12, 8);
  EXPECT_EQ(list->columnWidth(0), 70);
  EXPECT_GE(list->columnWidth(1), uncutWidth(*list, m_titles[0])) << "the longest title shows whole";
  EXPECT_LE(list->columnWidth(1), uncutWidth(*list, m_titles[0]) + list->fontMetrics().horizontalAdvance(' ') + 8)
      << "and no wider";
  EXPECT_GT(list->columnWidth(1), 70);
  EXPECT_EQ(list->columnWidth(3), 70);
  EXPECT_TRUE(list->columnsToFit().empty());

  // Rows that come later do not fit the columns again.
  const int title = list->columnWidth(1);
  list->addRow({"4", std::string(30, 'W'), "", ""}, 3);
  QCoreApplication::processEvents();
  EXPECT_EQ(list->columnWidth(1), title);
}

TEST_F(ColumnFitTest, TitleAndAuthorShareTheRoomTheWindowLeaves) {
  const auto list = filled(80, 60);  // both far wider than the window
  const int room = list->viewport()->width();
  EXPECT_EQ(list->columnWidth(0), 70);
  EXPECT_EQ(list->columnWidth(3), 70);
  EXPECT_NEAR(list->columnWidth(1), list->columnWidth(2), 1);
  EXPECT_LE(sum(*list), room) << "no column is pushed out of the window";
  EXPECT_GE(sum(*list), room - 2);

  // The fitted columns follow the window, until the reader sizes one.
  const int title = list->columnWidth(1);
  list->resize(list->width() + 200, list->height());
  EXPECT_NEAR(list->columnWidth(1), title + 100, 1);
  EXPECT_NEAR(list->columnWidth(2), title + 100, 1);
  list->setColumnWidth(1, 150);
  list->resize(list->width() + 100, list->height());
  EXPECT_EQ(list->columnWidth(1), 150);
  EXPECT_GE(sum(*list), list->viewport()->width() - 2) << "the author takes what the title left";
  EXPECT_LE(sum(*list), list->viewport()->width());
}

TEST_F(ColumnFitTest, StoredWidthsWinAndTheRestFitTheRoomLeft) {
  m_settings.writeText("ColumnWidths", "HistoryList", "90,,abc,");
  const auto list = filled(80, 60);
  EXPECT_EQ(list->columnWidth(0), 90) << "stored";
  EXPECT_EQ(list->columnWidth(3), 70);
  EXPECT_NEAR(list->columnWidth(1), list->columnWidth(2), 1);
  EXPECT_LE(sum(*list), list->viewport()->width());

  m_settings.writeText("ColumnWidths", "HistoryList", "90,200,300,100,");
  const auto stored = filled(80, 60);
  EXPECT_EQ(stored->columnWidth(1), 200);
  EXPECT_EQ(stored->columnWidth(2), 300);
  EXPECT_EQ(stored->columnWidth(3), 100);
}

TEST_F(ColumnFitTest, AColumnTheReaderSizedIsNotFittedAndAnUntouchedEmptyListStoresNothing) {
  {
    TableList empty(m_settings, kColumns, "HistoryList");
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(m_settings.contains("ColumnWidths", "HistoryList")) << "the next list still fits its columns";

  TableList list(m_settings, kColumns, "HistoryList");
  list.setColumnWidth(1, 95);  // by the reader, before the rows come
  list.addRow({"1", std::string(40, 'W'), std::string(10, 'w'), ""}, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(list.columnWidth(1), 95);
  EXPECT_GT(list.columnWidth(2), 70);
}

TEST_F(ColumnFitTest, AColumnCutInANarrowWindowIsFittedAgainByTheNextListNotStoredCut) {
  {
    const auto narrow = filled(40, 30);
    narrow->setColumnWidth(0, 90);  // by the reader
    narrow->resize(160, narrow->height());
    ASSERT_LT(narrow->columnWidth(1), uncutWidth(*narrow, m_titles[0]));
  }
  EXPECT_EQ(m_settings.readText("ColumnWidths", "HistoryList", ""), "90,,,,");
  const auto wide = filled(12, 8);
  EXPECT_EQ(wide->columnWidth(0), 90);
  EXPECT_GE(wide->columnWidth(1), uncutWidth(*wide, m_titles[3]));
}

// The last column reaches the right edge, but the fit counts only its own width: the room it
// fills is never taken from the other columns, however the window is sized.
TEST_F(ColumnFitTest, TheLastColumnFillsTheRoomAndTheFitLeavesTheOthersUncut) {
  int title = 0;
  {
    const auto list = filled(12, 8);
    list->setLastColumnFillsRoom(true);
    title = list->columnWidth(1);
    ASSERT_GE(title, uncutWidth(*list, m_titles[0]));
    for (const int width : {list->width() + 300, list->width() + 600, list->width() + 100, list->width()}) {
      list->resize(width, list->height());
      EXPECT_EQ(sum(*list), list->viewport()->width()) << "to the right edge at " << width;
      EXPECT_EQ(list->columnWidth(1), title) << "the title is not cut at " << width;
      EXPECT_EQ(list->columnWidth(0), 70);
      EXPECT_EQ(list->ownColumnWidth(3), 70) << "the disc column is as wide as its content of its own";
    }
    EXPECT_GT(list->columnWidth(3), 70);

    // The reader widens the title: the last column gives up the room, and keeps filling it.
    title += 50;
    list->setColumnWidth(1, title);
    EXPECT_EQ(sum(*list), list->viewport()->width());
    EXPECT_EQ(list->columnWidth(1), title);
  }
  // Stored: the reader's title, and no width for the fitted columns, the filling one either.
  EXPECT_EQ(m_settings.readText("ColumnWidths", "HistoryList", ""), "," + std::to_string(title) + ",,,");

  // A width the reader gives the last column is its own: stored, and restored beneath the fill.
  {
    const auto list = filled(12, 8);
    list->setLastColumnFillsRoom(true);
    list->setColumnWidth(3, 120);
    for (const int width : {list->width() + 300, list->width()}) {
      list->resize(width, list->height());
      EXPECT_EQ(list->ownColumnWidth(3), 120);
      EXPECT_EQ(sum(*list), list->viewport()->width());
      EXPECT_GE(list->columnWidth(1), uncutWidth(*list, m_titles[0])) << "the title is not cut at " << width;
    }
  }
  EXPECT_EQ(m_settings.readText("ColumnWidths", "HistoryList", ""), "," + std::to_string(title) + ",,120,");
  const auto restored = filled(12, 8);
  restored->setLastColumnFillsRoom(true);
  EXPECT_EQ(restored->ownColumnWidth(3), 120);
  EXPECT_EQ(restored->columnWidth(1), title);
  EXPECT_EQ(sum(*restored), restored->viewport()->width());
}

// Many rows of texts whose lengths in letters say little of their widths (wide and narrow letters
// mixed): the fit of the first picture measures the texts its guesses put first, and must come to
// what measuring every text comes to; a guess that misleads it is mended after the picture.
class ColumnFitGuessTest : public ::testing::Test {
 protected:
  static constexpr int kRows = 400;

  // The list filled; its column widths at its first picture after the fit are in `first`.
  std::unique_ptr<TableList> filled(std::function<double(std::string_view)> guess) {
    auto list = std::make_unique<TableList>(m_settings, kColumns, "HistoryList");
    list->resize(1200, 400);
    list->widthGuess = std::move(guess);
    unsigned seed = 7;
    const auto next = [&seed] { return seed = seed * 1103515245U + 12345U, (seed >> 16) & 0x7FFF; };
    const char* letters[] = {"Ш", "i", "м", ".", "Ж", "l", " "};
    for (int row = 0; row < kRows; ++row) {
      std::string title;
      std::string author;
      for (unsigned i = 5 + next() % 40; i > 0; --i) {
        title += letters[next() % 7];
      }
      for (unsigned i = 3 + next() % 20; i > 0; --i) {
        author += letters[next() % 7];
      }
      list->addRow({std::to_string(row * 37 % 1009), title, author, "№" + std::to_string(row % 3)}, row);
    }
    m_first.clear();
    const FirstPictureWidths watch(*list, m_first);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_first.empty(); })) << "the list is painted";
    return list;
  }
  // The widths of every text measured.
  std::vector<int> measuredWidths() {
    const auto list = filled([](std::string_view) { return std::numeric_limits<double>::infinity(); });
    return Widths(*list);
  }

  MemorySettingsStore m_settings;
  std::vector<int> m_first;
};

TEST_F(ColumnFitGuessTest, TheFirstPictureShowsTheWidthsOfEveryTextMeasured) {
  const std::vector<int> measured = measuredWidths();
  ASSERT_GT(measured[1], 150) << "the titles are measured";
  const auto list = filled(nullptr);
  EXPECT_EQ(m_first, measured);
}

TEST_F(ColumnFitGuessTest, AGuessThatMisleadsTheFitIsMendedAfterTheFirstPicture) {
  const std::vector<int> measured = measuredWidths();
  // The shorter a text, the wider it is guessed.
  const auto list = filled([](std::string_view text) { return -static_cast<double>(text.size()); });
  ASSERT_NE(m_first, measured) << "the guess misleads the first picture";
  EXPECT_TRUE(QTest::qWaitFor([&] { return Widths(*list) == measured; })) << "after it the list shows the measured widths";
}

TEST_F(ColumnFitTest, ACutCellShowsItsWholeTextAsATooltipAnUncutOneNone) {
  m_settings.writeText("ColumnWidths", "HistoryList", "70,90,400,70,");
  const auto list = filled(30, 3);
  QApplication::setActiveWindow(list.get());
  // The text of the tooltip the cell shows; nothing when the list declines to show one.
  const auto tipAt = [&list](int row, int column) {
    const QRect cell = list->visualRect(list->model()->index(row, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(list->viewport(), &help);
    return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(0, 1), QString::fromStdString(m_titles[0])) << "the title is cut at 90 pixels";
  EXPECT_EQ(tipAt(1, 1), QString::fromStdString(m_titles[1]));
  EXPECT_EQ(tipAt(0, 2), QString()) << "the author shows whole";
  EXPECT_EQ(tipAt(0, 0), QString());
  QToolTip::hideText();
}

}  // namespace
