/*
 * Checks the book list window from loading a catalogue to opening a book, including the cancelled
 * and the failed load. The fixture gives each test a fresh BookListWindow; a test loads
 * kSevenBooks where it needs rows, then drives the widgets with mouse, key and window calls.
 * Results are read back from the model and from what the message box, progress bar and bookChosen
 * handler recorded. Row numbers equal record indexes until a header click sorts the rows, so
 * opened books are compared as record indexes.
 */
#include "book_list_window.h"
#include "ui_base/long_operation_runner.h"
#include "lists/book_list_columns.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "lists/list_row_model.h"
#include "lists/sort_header_ctrl.h"
#include "platform/settings_store.h"
#include "support/recorders.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fields are author, title, file name, size, disc and new flag. The sizes all differ, so a sort by
// size has exactly one right order, and the new flags include 2 as well as 0 and 1.
const std::vector<TestBook> kSevenBooks = {
    {"Пушкин А.С.", "Евгений Онегин", "ONEGIN", 1234, 2, 1},
    {"Гоголь Н.В.", "Мёртвые души", "DUSHI", 99, 1, 0},
    {"Чехов А.П.", "Вишнёвый сад", "SAD", 5000, 0, 2},
    {"Толстой Л.Н.", "Война и мир", "VOINA", 10, 12, 0},
    {"Бунин И.А.", "Тёмные аллеи", "ALLEI", 0, 1, 0},
    {"Лесков Н.С.", "Левша", "LEVSHA", 77, 2, 0},
    {"Грин А.С.", "Алые паруса", "PARUSA", 300, 1, 1},
};

class BookListTest : public ::testing::Test {
 protected:
  void load(const std::vector<TestBook>& books) { m_window.load(books); }
  CBookListCtrl& list() { return m_window.list(); }
  // The point is in viewport coordinates, so mouse events must go to list().viewport(), not to the
  // list itself. The row is the one on screen, which after a sort is not the record index.
  QPoint cellCentre(int row, int column) { return list().visualRect(list().model()->index(row, column)).center(); }
  QString shown(int row, int column) { return list().model()->index(row, column).data().toString(); }

  // Must stay ahead of the references below: they bind to its members while the fixture is being
  // constructed.
  BookListWindow m_window;
  CBookListFrame& m_frame = m_window.frame;
  QMdiArea& m_area = m_window.area;
  RecordingMessageBox& m_messages = m_window.messages;
  RecordingProgress& m_progress = m_window.progress;
  std::vector<std::int32_t>& m_opened = m_window.opened;
};

TEST_F(BookListTest, LoadShowsEveryBookInFileOrderWithRowZeroSelected) {
  load(kSevenBooks);
  ASSERT_EQ(list().itemCount(), 7);
  for (int row = 0; row < 7; ++row) {
    EXPECT_EQ(list().itemData(row), row);
    EXPECT_EQ(shown(row, 0), QString::fromStdString(kSevenBooks[static_cast<std::size_t>(row)].title));
  }
  // The genre is not among the values in kSevenBooks; it comes from the default that TestBook
  // fills in.
  const std::vector<QString> first = {"Евгений Онегин", "Пушкин А.С.", "Роман", "1234", "ONEGIN", "№2", "Да"};
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(shown(0, column), first[static_cast<std::size_t>(column)]) << "column " << column;
  }
  EXPECT_EQ(shown(1, 6), QString()) << "not new";
  // This book's flag is 2: a nonzero flag shows as "Да", not only 1.
  EXPECT_EQ(shown(2, 6), QStringLiteral("Да"));
  EXPECT_EQ(shown(2, 5), QStringLiteral("№0"));
  EXPECT_EQ(shown(3, 5), QStringLiteral("№12"));
  EXPECT_EQ(list().firstSelectedRow(), 0);
  EXPECT_EQ(list().currentIndex().row(), 0);
  EXPECT_TRUE(list().updatesEnabled());
  EXPECT_TRUE(m_messages.boxes().empty());
}

TEST_F(BookListTest, LoadRunsTheProgressBarAheadInStepsOfFive) {
  load(kSevenBooks);
  EXPECT_EQ(m_progress.caption(), "Loading DataBase");
  EXPECT_EQ(m_progress.low(), 0);
  EXPECT_EQ(m_progress.high(), 7);
  // Seven books take two steps of five. The sum, 10, passes the upper end, so the position below
  // stops at 7.
  EXPECT_EQ(m_progress.advances(), (std::vector<int>{5, 5}));
  EXPECT_EQ(m_progress.position(), 7);
  EXPECT_EQ(m_progress.openCount(), 1);
  EXPECT_EQ(m_progress.closeCount(), 1);
  EXPECT_FALSE(m_progress.isOpen());
  ASSERT_FALSE(m_progress.events().empty());
  EXPECT_EQ(m_progress.events().front().call, RecordingProgress::Call::Open);
  EXPECT_EQ(m_progress.events().back().call, RecordingProgress::Call::Close);
}

TEST_F(BookListTest, MissingCatalogueLeavesAnEmptyListAndSaysSo) {
  EXPECT_EQ(m_window.loadMissing(), 0);
  ASSERT_EQ(m_messages.boxes().size(), 1u);
  EXPECT_EQ(m_messages.boxes()[0].text, "Can't open textsr.dbf (" + m_window.folder.path().string() + ")");
  EXPECT_EQ(m_messages.boxes()[0].caption, "Error");
  EXPECT_EQ(m_messages.boxes()[0].buttons, MessageButtons::Ok);
  // The bar is never opened when the table can't be, so there is no stray Open without a Close.
  EXPECT_TRUE(m_progress.events().empty());
  EXPECT_EQ(list().itemCount(), 0);
  EXPECT_EQ(list().GetColumnCount(), 7);
  EXPECT_EQ(list().firstSelectedRow(), -1);
  EXPECT_TRUE(list().updatesEnabled());
  // With no row selected, Enter must open nothing rather than pass on row -1.
  QTest::keyClick(&list(), Qt::Key_Return);
  EXPECT_TRUE(m_opened.empty());
}

// A load that the reader cancels once the table is half read, as the progress dialog's Cancel
// would: the runner says so, and the work has seen the cancel.
class CancelledHalfway final : public LongOperationRunner {
 public:
  CancelledHalfway(MessageBoxSeam& messages, ProgressSeam& progress) : m_messages(messages), m_progress(progress) {}
  bool run(const Work& work) override {
    CancelSignal cancel;
    // The signal is set before the work starts, so the work meets the cancel at whichever check it
    // makes first.
    cancel.request();
    work(m_messages, m_progress, cancel);
    // False tells the caller that the operation did not complete, apart from what the work itself
    // saw.
    return false;
  }

 private:
  MessageBoxSeam& m_messages;
  ProgressSeam& m_progress;
};

TEST_F(BookListTest, ACancelledLoadLeavesTheListAndTheTableAsTheyWere) {
  const std::string path = WriteBookCatalogue(m_window.folder, kSevenBooks);
  CancelledHalfway operation(m_messages, m_progress);
  EXPECT_EQ(list().LoadCatalogue(m_window.table, operation, path.c_str()), 0);
  EXPECT_EQ(list().itemCount(), 0);
  EXPECT_EQ(list().firstSelectedRow(), -1);
  // The table must stay empty along with the list; records kept here without rows would leave the
  // two out of step.
  EXPECT_EQ(m_window.table.count(), 0);
  EXPECT_TRUE(m_messages.boxes().empty());
  EXPECT_FALSE(m_progress.isOpen()) << "the bar that was opened is closed";
  // The list takes the catalogue later as if nothing had happened.
  load(kSevenBooks);
  EXPECT_EQ(list().itemCount(), 7);
}

TEST_F(BookListTest, ColumnsAreTheSevenOfTheBookListWithOnlyTheSizeNumeric) {
  ASSERT_EQ(list().GetColumnCount(), 7);
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(list().model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString::fromUtf8(BookListColumns[static_cast<std::size_t>(column)].title));
    // The numeric mark decides how a column sorts: by number, 99 comes before 1234, while by text
    // it would come after.
    EXPECT_EQ(list().IsNumericColumn(column), column == 3) << "column " << column;
    EXPECT_EQ(list().columnWidth(column), 70) << "nothing stored yet";
  }
  EXPECT_TRUE(list().showGrid());
  EXPECT_TRUE(list().headerCtrl().sectionsMovable());
  EXPECT_EQ(list().selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list().keyName(), "BookList");
  EXPECT_EQ(m_frame.windowTitle(), QStringLiteral("Список книг"));
}

TEST_F(BookListTest, DoubleClickOnAnyCellOpensThatRowsBook) {
  load(kSevenBooks);
  struct Case {
    int row;
    int column;
  };
  // The cases take the first, a middle and the last row in different columns, since the whole row
  // stands for the book.
  for (const Case c : {Case{0, 0}, Case{3, 4}, Case{6, 6}, Case{5, 2}}) {
    m_opened.clear();
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, cellCentre(c.row, c.column));
    EXPECT_EQ(m_opened, (std::vector<std::int32_t>{c.row})) << "row " << c.row << " column " << c.column;
  }
}

TEST_F(BookListTest, DoubleClickBelowTheRowsOpensNothing) {
  load(kSevenBooks);
  const QRect last = list().visualRect(list().model()->index(6, 0));
  // The click has to land inside the viewport but under the last row; without this check a small
  // window would let the test pass without testing the empty area.
  ASSERT_LT(last.bottom() + 30, list().viewport()->height());
  QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 30));
  EXPECT_TRUE(m_opened.empty());
}

TEST_F(BookListTest, EnterOpensTheSelectedBookAndStillReachesTheList) {
  load(kSevenBooks);
  // The spy shows that opening the book does not swallow the key: the base class must still get it
  // and emit activated.
  QSignalSpy activated(&list(), &QAbstractItemView::activated);
  list().SelectItem(4);
  QTest::keyClick(&list(), Qt::Key_Return);
  EXPECT_EQ(m_opened, (std::vector<std::int32_t>{4}));
  EXPECT_EQ(activated.count(), 1) << "the list's own handling ran";
  QTest::keyClick(&list(), Qt::Key_Down);
  EXPECT_EQ(list().firstSelectedRow(), 5);
  // Key_Enter is the keypad's key and Key_Return the main one; both must open the selected book.
  QTest::keyClick(&list(), Qt::Key_Enter);
  EXPECT_EQ(m_opened, (std::vector<std::int32_t>{4, 5}));
}

TEST_F(BookListTest, SortedRowsStillOpenTheirOwnBooks) {
  load(kSevenBooks);
  ClickHeader(list(), 3);  // size, descending
  ClickHeader(list(), 3);  // ascending: 0, 10, 77, 99, 300, 1234, 5000
  std::vector<std::int32_t> data;
  for (int row = 0; row < list().itemCount(); ++row) {
    data.push_back(list().itemData(row));
  }
  // Record indexes in order of size: record 4 has size 0, record 3 has 10, and so on to record 2
  // with 5000. Compared as text, 1234 would come before 77.
  EXPECT_EQ(data, (std::vector<std::int32_t>{4, 3, 5, 1, 6, 0, 2}));
  QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
  list().SelectItem(6);
  QTest::keyClick(&list(), Qt::Key_Return);
  // The top row holds record 4 and the last row record 2; opening by row number would give 0 and
  // 6.
  EXPECT_EQ(m_opened, (std::vector<std::int32_t>{4, 2}));
}

TEST_F(BookListTest, TheCloseBoxDoesNothing) {
  load(kSevenBooks);
  EXPECT_FALSE(m_frame.close());
  EXPECT_TRUE(m_frame.isVisible());
  // The area's own close calls reach the frame by another path than close(), and must be refused
  // too.
  m_area.closeActiveSubWindow();
  m_area.closeAllSubWindows();
  EXPECT_EQ(m_area.subWindowList().size(), 1);
  EXPECT_TRUE(m_frame.isVisible());
}

TEST_F(BookListTest, FocusGivenToTheWindowLandsInTheList) {
  load(kSevenBooks);
  // A widget reports hasFocus() only in the active window, so the area is activated before focus
  // is checked.
  QApplication::setActiveWindow(&m_area);
  list().clearFocus();
  ASSERT_FALSE(list().hasFocus());
  m_frame.setFocus();
  EXPECT_TRUE(list().hasFocus());
  EXPECT_TRUE(m_frame.widget()->isAncestorOf(&list()));
}

TEST_F(BookListTest, CommandsGoToTheListFirst) {
  load(kSevenBooks);
  EXPECT_TRUE(m_frame.handlesCommand(CommandId::Find));
  EXPECT_FALSE(m_frame.handlesCommand(CommandId::FindNext)) << "no search text yet";
  EXPECT_FALSE(m_frame.handlesCommand(CommandId::Copy));
  m_frame.onCommand(CommandId::Find);
  EXPECT_NE(list().findState().findDialog, nullptr);
}

TEST_F(BookListTest, TheListFollowsTheSizeOfItsWindow) {
  m_frame.resize(500, 300);
  const QSize small = list().size();
  m_frame.resize(800, 520);
  // The list grows by exactly what the window gained, 800 - 500 and 520 - 300, so borders and
  // title bar need not be known.
  EXPECT_EQ(list().size(), small + QSize(300, 220));
}

}  // namespace
