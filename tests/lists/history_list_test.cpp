/*
 * Drives the history window the way a user would. The fixture loads a catalogue of 20 numbered
 * books, writes history slots as text into a memory store and opens the frame inside an MDI area.
 * The list builds its rows from the stored slots and takes titles and authors from the book table;
 * a chosen row comes back through the bookChosen signal and is recorded in m_opened. The list
 * fills itself when it is created, so tests call store() before open(), or call Refill() after a
 * later change.
 */
#include "book_fixture.h"
#include "history/reading_history.h"
#include "lists/history_list_ctrl.h"
#include "lists/history_list_frame.h"
#include "lists/sort_header_ctrl.h"
#include "platform/settings_store.h"
#include "support/recorders.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QMdiArea>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

class HistoryListTest : public ::testing::Test {
 protected:
  // Record indices run from 0 to 19, and record 5 is the book titled "Книга 5", which lets tests
  // read the record straight from the title. The area is shown and larger than the 800 by 600
  // frame so that simulated clicks meet rows with real positions.
  HistoryListTest() {
    const std::string path = WriteBookCatalogue(m_folder, NumberedBooks(20));
    bookTableLoad(path);
    m_area.resize(900, 700);
    m_area.show();
  }

  void bookTableLoad(const std::string& path) {
    CatalogueLoadListener quiet;
    RecordingMessageBox messages;
    m_table.load(path.c_str(), messages, quiet);
  }
  // Stores entries as the settings file holds them: "record line".
  void store(const std::vector<HistoryEntry>& entries) {
    // Writes every slot, not just the given ones, so a shorter history replaces a longer one
    // completely. Slots past the entries get a default HistoryEntry, which yields no row in the
    // list. Entries beyond kSlotCount would be dropped.
    for (int slot = 0; slot < ReadingHistory::kSlotCount; ++slot) {
      const HistoryEntry entry = slot < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(slot)]
                                                                       : HistoryEntry{};
      m_settings.writeText("History", std::to_string(slot), ReadingHistory::formatSlot(entry));
    }
  }
  // The area takes ownership of the frame, so callers must not delete it, and the pointer is good
  // until the frame is closed and its deferred deletion has run.
  CHistoryListFrame* open() {
    auto* frame = new CHistoryListFrame(m_settings, m_history, m_table);
    // The line is looked up at the moment the signal arrives, so comparing m_opened checks both
    // the chosen record and the line held for it.
    QObject::connect(&frame->list(), &CListCtrlSort::bookChosen,
                     [this](int recordIndex) { m_opened.push_back({recordIndex, m_history.lookup(recordIndex)}); });
    QObject::connect(frame, &CHistoryListFrame::closing, [this] { ++m_closedReports; });
    m_area.addSubWindow(frame);
    frame->resize(800, 600);
    frame->show();
    return frame;
  }
  static std::vector<std::string> column(CHistoryListCtrl& list, int c) {
    std::vector<std::string> texts;
    for (int row = 0; row < list.itemCount(); ++row) {
      texts.push_back(list.model()->index(row, c).data().toString().toStdString());
    }
    return texts;
  }
  // visualRect answers in viewport coordinates, which is why the clicks go to list.viewport() and
  // not to the list itself.
  static QPoint cellCentre(CHistoryListCtrl& list, int row, int c) {
    return list.visualRect(list.model()->index(row, c)).center();
  }

  TempDir m_folder;
  MemorySettingsStore m_settings;
  ReadingHistory m_history{m_settings};
  BookTable m_table;
  // Declared after the settings, history and table that open frames work on: members are destroyed
  // in reverse order, so the area and its frames go before them.
  QMdiArea m_area;
  std::vector<HistoryEntry> m_opened;  // record and the line the history holds for it
  int m_closedReports = 0;
};

TEST_F(HistoryListTest, AnEmptyHistoryShowsTheThreeColumnsAndNoRows) {
  CHistoryListFrame* frame = open();
  CHistoryListCtrl& list = frame->list();
  EXPECT_EQ(list.itemCount(), 0);
  ASSERT_EQ(list.GetColumnCount(), 3);
  const std::vector<QString> titles = {"N", "Название", "Автор"};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(list.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[static_cast<std::size_t>(c)]);
    EXPECT_EQ(list.IsNumericColumn(c), c == 0);
  }
  EXPECT_TRUE(list.showGrid());
  EXPECT_TRUE(list.headerCtrl().sectionsMovable());
  EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list.keyName(), "HistoryList");
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("История"));
}

TEST_F(HistoryListTest, RowsFollowTheSlotsMostRecentFirst) {
  store({{5, 40}, {2, 0}, {17, 3}});
  CHistoryListCtrl& list = open()->list();
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"Книга 5", "Книга 2", "Книга 17"}));
  EXPECT_EQ(column(list, 2), (std::vector<std::string>{"Автор 5", "Автор 2", "Автор 17"}));
  // The first column shows the position in the history, while the row's data value carries the
  // record index that opening a book relies on.
  std::vector<std::int32_t> data;
  for (int row = 0; row < list.itemCount(); ++row) {
    data.push_back(list.itemData(row));
  }
  EXPECT_EQ(data, (std::vector<std::int32_t>{5, 2, 17}));
}

TEST_F(HistoryListTest, RefillShowsTheClosedBookFirstAndDropsItsOldRow) {
  store({{5, 40}, {2, 0}, {17, 3}});
  CHistoryListCtrl& list = open()->list();
  // Record 2 moves from the second slot to the first, turning 5, 2, 17 into 2, 5, 17. The list
  // shows this after Refill().
  m_history.remember(2, 88);  // a book view closed: the main frame then refills
  list.Refill();
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"Книга 2", "Книга 5", "Книга 17"}));
}

TEST_F(HistoryListTest, RefillReadsTheStoredHistoryNotTheOneInMemory) {
  CHistoryListCtrl& list = open()->list();
  // Bypasses m_history on purpose: the row for record 9 can come from the settings text alone.
  store({{9, 1}});
  list.Refill();
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"Книга 9"}));
}

TEST_F(HistoryListTest, SortingByNumberIsNumericAndARefillRestoresSlotOrder) {
  std::vector<HistoryEntry> entries;
  for (int i = 0; i < 12; ++i) {
    entries.push_back({i, 0});
  }
  store(entries);
  CHistoryListCtrl& list = open()->list();
  // The first click on a column sorts it descending and the second ascending. Compared as text,
  // "10" would come right after "1".
  ClickHeader(list, 0);  // descending
  ClickHeader(list, 0);  // ascending
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
  ClickHeader(list, 1);  // by title, descending as text: "Книга 9" first, "Книга 10" after "Книга 1"
  EXPECT_EQ(column(list, 1).front(), "Книга 9");
  // Record i was stored in slot i, so slot order puts "Книга 0" first and number 12 last, although
  // column 1 stays recorded as the sort column.
  list.Refill();
  EXPECT_EQ(column(list, 1).front(), "Книга 0");
  EXPECT_EQ(column(list, 0).back(), "12");
  EXPECT_EQ(list.sortColumns(), (std::vector<int>{1})) << "the sort state stays";
}

TEST_F(HistoryListTest, DoubleClickReopensTheBookAtItsStoredLine) {
  store({{5, 40}, {2, 7}, {17, 3}});
  CHistoryListCtrl& list = open()->list();
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 1, 2));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 2, 0));
  EXPECT_EQ(m_opened, (std::vector<HistoryEntry>{{2, 7}, {17, 3}}));
}

TEST_F(HistoryListTest, DoubleClickBelowTheRowsOpensNothing) {
  store({{5, 40}, {2, 7}});
  CHistoryListCtrl& list = open()->list();
  const QRect last = list.visualRect(list.model()->index(1, 0));
  // Forty pixels under the last row is still inside the viewport but belongs to no row.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 40));
  EXPECT_TRUE(m_opened.empty());
}

TEST_F(HistoryListTest, EnterOpensTheSelectedBookAsADoubleClickDoes) {
  store({{5, 40}, {2, 7}, {20, 1}});  // 20 is no record of the table
  CHistoryListCtrl& list = open()->list();
  list.setFocus();
  // Taking the focus can give the view a current row, so the current index is cleared after
  // setFocus and not before.
  list.setCurrentIndex(QModelIndex());
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_TRUE(m_opened.empty()) << "no row selected or current";
  // NoUpdate moves the focus frame without selecting, which leaves the current row as the one
  // thing Enter can go by.
  list.selectionModel()->setCurrentIndex(list.model()->index(0, 1), QItemSelectionModel::NoUpdate);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(m_opened, (std::vector<HistoryEntry>{{5, 40}})) << "the row with the focus frame";
  m_opened.clear();
  list.selectRow(1);
  QTest::keyClick(&list, Qt::Key_Return);
  list.selectRow(0);
  QTest::keyClick(&list, Qt::Key_Enter);  // the keypad's
  // Row 2 holds record 20, one past the last index 19, so this Enter adds nothing and the expected
  // list has two entries.
  list.selectRow(2);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(m_opened, (std::vector<HistoryEntry>{{2, 7}, {5, 40}}));
  QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_EQ(list.firstSelectedRow(), 1) << "the other keys still move";
}

TEST_F(HistoryListTest, ASlotOutsideTheBookTableShowsItsNumberOnlyAndOpensNothing) {
  // Invalid slots keep their rows, so the numbers still match the slots and the row after them
  // still opens its own record, 2.
  store({{5, 40}, {20, 1}, {-7, 2}, {2, 0}});  // 20 books: 20 and -7 are no record indices
  CHistoryListCtrl& list = open()->list();
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"Книга 5", "", "", "Книга 2"}));
  EXPECT_EQ(column(list, 2), (std::vector<std::string>{"Автор 5", "", "", "Автор 2"}));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 1, 0));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 2, 1));
  EXPECT_TRUE(m_opened.empty());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cellCentre(list, 3, 1));
  EXPECT_EQ(m_opened, (std::vector<HistoryEntry>{{2, 0}}));
}

TEST_F(HistoryListTest, ClosingTellsTheMainFrameStoresWidthsAndReopeningReloads) {
  store({{5, 40}, {2, 7}});
  QPointer<CHistoryListFrame> frame = open();
  frame->list().setColumnWidth(1, 300);
  EXPECT_TRUE(frame->close());
  EXPECT_EQ(m_closedReports, 1);
  // No event loop runs in the test, so the deletion that close() scheduled has to be delivered by
  // hand before the frame can vanish and the stored widths are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame.isNull()) << "the window deletes itself";
  EXPECT_EQ(m_settings.readText("ColumnWidths", "HistoryList", ""), "70,300,70,");

  store({{9, 1}, {5, 40}, {2, 7}});
  CHistoryListCtrl& again = open()->list();
  EXPECT_EQ(column(again, 1), (std::vector<std::string>{"Книга 9", "Книга 5", "Книга 2"}));
  EXPECT_EQ(again.columnWidth(1), 300);
}

TEST_F(HistoryListTest, CommandsAreOfferedToTheListWhichTakesNone) {
  CHistoryListFrame* frame = open();
  for (const CommandId command : {CommandId::Find, CommandId::FindNext, CommandId::Copy}) {
    EXPECT_FALSE(frame->handlesCommand(command));
  }
  EXPECT_EQ(frame->widget(), &frame->list());
}

}  // namespace
