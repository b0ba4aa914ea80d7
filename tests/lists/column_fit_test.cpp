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
