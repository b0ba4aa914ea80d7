/*
 * Checks where the main window and its child windows open and what is remembered of them between
 * runs. The first tests call the placing functions with fixed numbers; the later ones drive real
 * frames over an in-memory settings store. A restart is played by closing one frame and building
 * another on the same settings, so closing has to come before the stored values are read. Child
 * sizes are measured against the MDI area's viewport, which changes with the main window.
 */
#include "app/main_frame.h"
#include "catalogue/book_table.h"
#include "app/window_geometry.h"
#include "app/window_memory.h"
#include "frame_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>

#include <memory>

namespace {

TEST(FitInside, MovesAndShrinksAWindowUntilItAndItsFrameAreOnTheScreen) {
  const QRect area(0, 0, 1280, 800);
  // Left, top, right and bottom of the window's frame. They leave 1280 - 4 = 1276 by 800 - 22 =
  // 778 for the window itself, starting at 2, 20.
  const QMargins frame(2, 20, 2, 2);
  struct Case {
    const char* name;
    QRect window;
    QRect expected;
  };
  // Size is cut first, then the place is moved only as far as needed. At 1000, 700 a window of 600
  // x 400 goes to 1280 - 2 - 600 = 678 and 800 - 2 - 400 = 398, keeping its size; one of 1800 x
  // 1300 becomes 1276 x 778. Each direction is handled by itself, so "wider only" keeps its top
  // and height.
  const Case cases[] = {
      {"inside stays", {100, 100, 600, 400}, {100, 100, 600, 400}},
      {"off to the right and below", {1000, 700, 600, 400}, {678, 398, 600, 400}},
      {"off to the left and above", {-300, -50, 600, 400}, {2, 20, 600, 400}},
      {"twice the screen, as at a scale factor of 2", {100, 100, 1800, 1300}, {2, 20, 1276, 778}},
      {"wider only", {50, 60, 2000, 300}, {2, 60, 1276, 300}},
      {"far away on a screen that is gone", {5000, 4000, 800, 600}, {478, 198, 800, 600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitInside(c.window, frame, area), c.expected) << c.name;
  }
  // A screen that does not start at 0, 0.
  EXPECT_EQ(FitInside({0, 0, 300, 200}, {}, {1280, 24, 1024, 744}), QRect(1280, 24, 300, 200));
}

TEST(FirstStartPlace, TakesFourFifthsOfTheAreaInItsMiddle) {
  // Four fifths of 1280 x 800 are 1024 x 640, and half of what is left over gives the margins of
  // 128 and 80. In the second case the same margins, 100 and 50, are added to the area's own
  // corner.
  EXPECT_EQ(FirstStartPlace({0, 0, 1280, 800}), QRect(128, 80, 1024, 640));
  EXPECT_EQ(FirstStartPlace({1920, 30, 1000, 500}), QRect(2020, 80, 800, 400));
}

TEST(NewChildSize, TheLargerOfTwoThirdsOfTheAreaAndTheBookListLeavingRoomToCascade) {
  const QSize area(900, 600);
  const int step = 20;
  // An empty QSize stands for no book list to measure by, which leaves two thirds of the area.
  EXPECT_EQ(NewChildSize(area, QSize(), step), QSize(600, 400));
  // Width and height are decided separately: 700 beats 600, but 300 loses to 400.
  EXPECT_EQ(NewChildSize(area, QSize(700, 300), step), QSize(700, 400));
  // A book list as large as the area would leave nowhere to step to, so kCascadeRoom steps are
  // taken off both sides.
  EXPECT_EQ(NewChildSize(area, area, step), QSize(900 - kCascadeRoom * step, 600 - kCascadeRoom * step));
}

TEST(CascadePlace, StepsDownAndRightAndStartsAgainAtTheTopLeft) {
  const QSize area(900, 600);
  const QSize size(840, 540);  // room for three steps of 20
  EXPECT_EQ(CascadePlace(0, 20, size, area), QPoint(0, 0));
  EXPECT_EQ(CascadePlace(1, 20, size, area), QPoint(20, 20));
  EXPECT_EQ(CascadePlace(3, 20, size, area), QPoint(60, 60));
  // The places 0 to 3 use up the 60 pixels of room, so the fifth window is back in the corner.
  EXPECT_EQ(CascadePlace(4, 20, size, area), QPoint(0, 0));
  EXPECT_EQ(CascadePlace(2, 20, area, area), QPoint(0, 0)) << "no room to step";
}

QRect AvailableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

std::unique_ptr<CMainFrame> StartFrame(SettingsStore& settings) {
  // Static because the frame given the table is returned and lives on after this call.
  static BookTable noBooks;
  auto frame = std::make_unique<CMainFrame>(settings, noBooks);
  frame->LoadFrame();
  frame->show();
  return frame;
}

TEST(MainWindowPlace, TheFirstStartTakesFourFifthsOfTheScreen) {
  MemorySettingsStore settings;
  const auto frame = StartFrame(settings);
  EXPECT_EQ(frame->geometry(), FirstStartPlace(AvailableArea()));
}

TEST(MainWindowPlace, ASecondStartComesBackWhereTheFirstWasClosed) {
  MemorySettingsStore settings;
  const QRect left(40, 60, 500, 380);
  {
    const auto frame = StartFrame(settings);
    frame->setGeometry(left);
    frame->close();
  }
  EXPECT_EQ(settings.readInt("Window", "Width", 0), 500);
  // The default of -1 tells a stored 0 from a value never written.
  EXPECT_EQ(settings.readInt("Window", "Maximized", -1), 0);
  const auto again = StartFrame(settings);
  EXPECT_EQ(again->geometry(), left);
  EXPECT_FALSE(again->isMaximized());
}

TEST(MainWindowPlace, AMaximisedWindowComesBackMaximisedAndRestoresToItsNormalPlace) {
  MemorySettingsStore settings;
  const QRect normal(30, 40, 420, 300);
  {
    const auto frame = StartFrame(settings);
    // Set before maximising, so that this is the place the window has to restore to, in this run
    // and after the restart.
    frame->setGeometry(normal);
    frame->showMaximized();
    frame->close();
  }
  EXPECT_EQ(settings.readInt("Window", "Maximized", 0), 1);
  const auto again = StartFrame(settings);
  EXPECT_TRUE(again->isMaximized());
  again->showNormal();
  EXPECT_EQ(again->geometry(), normal);
}

TEST(MainWindowPlace, APlaceFromALargerScreenIsFittedToThisOne) {
  MemorySettingsStore settings;
  const QRect area = AvailableArea();
  // Wholly outside the screen and twice its size, so the place has to be both moved and shrunk.
  settings.writeInt("Window", "Left", area.right() + 500);
  settings.writeInt("Window", "Top", area.bottom() + 300);
  settings.writeInt("Window", "Width", area.width() * 2);
  settings.writeInt("Window", "Height", area.height() * 2);
  const auto frame = StartFrame(settings);
  EXPECT_TRUE(area.contains(frame->geometry())) << frame->geometry().x() << "," << frame->geometry().y();
  EXPECT_LE(frame->width(), area.width());
  EXPECT_LT(frame->height(), area.height()) << "room is left for the title bar";
}

// Tests of child windows in a frame whose area they measure for themselves, as the screen and
// style of the machine decide its size.
class ChildSizes : public ::testing::Test {
 protected:
  // Asked anew at each call, because some tests resize the main window in between.
  QSize area() { return m_fixture.frame().mdiArea()->viewport()->size(); }
  int step() { return m_fixture.frame().style()->pixelMetric(QStyle::PM_TitleBarHeight); }

  FrameFixture m_fixture;
};

TEST_F(ChildSizes, TheBookListFillsTheAreaAndTheOthersCascadeAtAFullPage) {
  CMainFrame& frame = m_fixture.frame();
  frame.OnBookList();
  EXPECT_EQ(frame.bookListFrame()->geometry(), QRect(QPoint(0, 0), area()));
  frame.OnHistory();
  // The book list fills the area, so the area stands for its size as well. The step is asked of
  // the history window's own style, which may give a child window another title bar height than
  // the main window's.
  const QSize expected = NewChildSize(area(), area(), frame.historyFrame()->style()->pixelMetric(
                                                          QStyle::PM_TitleBarHeight, nullptr, frame.historyFrame()));
  EXPECT_EQ(frame.historyFrame()->size(), expected);
  EXPECT_GT(frame.historyFrame()->width(), area().width() * 2 / 3);
  // Both directions move by the same step, so a cascaded window lies on the diagonal.
  EXPECT_EQ(frame.historyFrame()->pos().x(), frame.historyFrame()->pos().y());
  EXPECT_GT(frame.historyFrame()->pos().x(), 0) << "the book list's title bar stays in sight";
  auto* book = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  EXPECT_EQ(book->size(), expected);
  EXPECT_GT(book->pos().x(), frame.historyFrame()->pos().x());
}

TEST_F(ChildSizes, TheBookListFillsTheAreaAsTheMainWindowGrowsUntilTheReaderSizesIt) {
  CMainFrame& frame = m_fixture.frame();
  frame.OnBookList();
  // A window opened as the book list is, as the search window is.
  auto* search = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookList);
  // As a window restored maximised gets its size from the window manager after the list is made.
  frame.resize(frame.size() + QSize(200, 150));
  // Lets pending resize events be delivered before the area and the windows in it are compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.bookListFrame()->geometry(), QRect(QPoint(0, 0), area()));
  EXPECT_EQ(search->geometry(), QRect(QPoint(0, 0), area()));
  // The windows have to follow the area when it shrinks as well as when it grows.
  frame.resize(frame.size() - QSize(100, 50));
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.bookListFrame()->geometry(), QRect(QPoint(0, 0), area()));
  EXPECT_EQ(search->geometry(), QRect(QPoint(0, 0), area()));
  search->close();
  const QSize chosen = area() / 2;
  // A resize that does not come from the area counts as the reader's choice and ends the
  // following.
  frame.bookListFrame()->resize(chosen);
  frame.resize(frame.size() + QSize(100, 50));
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.bookListFrame()->size(), chosen) << "the reader's size holds";
}

TEST_F(ChildSizes, ASmallerBookListGivesTwoThirdsOfTheArea) {
  CMainFrame& frame = m_fixture.frame();
  frame.OnBookList();
  // A third is below two thirds in both directions, so the book list has no say in the size.
  frame.bookListFrame()->resize(area() / 3);
  frame.OnHistory();
  EXPECT_EQ(frame.historyFrame()->size(), QSize(area().width() * 2 / 3, area().height() * 2 / 3));
}

TEST_F(ChildSizes, EachKindOpensAtItsLastSizeAlsoAfterARestart) {
  CMainFrame& frame = m_fixture.frame();
  frame.OnBookList();
  frame.OnHistory();
  // Each kind gets a size of its own, so that a mix-up between kinds would show.
  frame.historyFrame()->resize(310, 220);
  frame.bookListFrame()->resize(400, 250);
  auto* book = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  book->resize(330, 240);
  frame.historyFrame()->close();
  // A closed window is deleted only later, from the event loop. Once that has run, historyFrame()
  // is null and OnHistory must make a new window, whose size can only be the remembered one.
  FrameFixture::runDeferredDeletes();
  ASSERT_EQ(frame.historyFrame(), nullptr);
  frame.OnHistory();
  EXPECT_EQ(frame.historyFrame()->size(), QSize(310, 220));
  book->showMaximized();  // a maximised window's size is not its own

  // The history, book list and book windows are still open here, so closing the main window has to
  // store their sizes too.
  frame.close();
  EXPECT_EQ(m_fixture.settings.readInt("Window", "HistoryWidth", 0), 310);
  EXPECT_EQ(m_fixture.settings.readInt("Window", "HistoryHeight", 0), 220);
  EXPECT_EQ(m_fixture.settings.readInt("Window", "BookListWidth", 0), 400);
  // The size from before maximising, not that of the area.
  EXPECT_EQ(m_fixture.settings.readInt("Window", "BookWidth", 0), 330);
  EXPECT_EQ(m_fixture.settings.readInt("Window", "BookHeight", 0), 240);

  // A new object over the same settings knows only what was stored, as after a restart.
  WindowMemory memory(m_fixture.settings);
  EXPECT_EQ(memory.lastSize(WindowIconId::History), QSize(310, 220));
  EXPECT_EQ(memory.lastSize(WindowIconId::BookList), QSize(400, 250));
}

TEST_F(ChildSizes, ALastSizeLargerThanTheAreaIsCutToIt) {
  m_fixture.settings.writeInt("Window", "BookWidth", 5000);
  // Small on purpose: only the direction that is too large is cut, and the other is not raised.
  m_fixture.settings.writeInt("Window", "BookHeight", 40);
  FrameFixture again;
  again.settings = m_fixture.settings;
  // Built after both numbers were written, so it starts with them.
  CMainFrame frame(again.settings, again.table);
  frame.LoadFrame();
  frame.show();
  auto* book = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  EXPECT_EQ(book->size(), QSize(frame.mdiArea()->viewport()->width(), 40));
}

TEST_F(ChildSizes, ABookLeftMaximisedMakesTheNextBooksMaximisedAlsoAfterARestart) {
  CMainFrame& frame = m_fixture.frame();
  frame.OnBookList();
  auto* first = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  EXPECT_FALSE(first->isMaximized()) << "normal until the reader maximises one";
  first->showMaximized();
  first->close();
  FrameFixture::runDeferredDeletes();
  // With no maximised window left in the area, the second book's state has to come from what was
  // remembered.
  frame.bookListFrame()->showNormal();  // the area passed the state on to it
  auto* second = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  EXPECT_TRUE(second->isMaximized());
  EXPECT_EQ(second->geometry(), QRect(QPoint(0, 0), area())) << "maximised in the area";
  second->showNormal();
  // Born maximised, the window must still have a usable normal size to go back to.
  EXPECT_FALSE(second->size().isEmpty());
  // Maximised again before the frame closes, as the state of the last book is what gets stored.
  second->showMaximized();
  frame.close();
  EXPECT_EQ(m_fixture.settings.readInt("Window", "BookMaximized", 0), 1);

  CMainFrame restarted(m_fixture.settings, m_fixture.table);
  restarted.LoadFrame();
  restarted.show();
  auto* history = restarted.CreateNewChild(new TargetChildFrame({}), WindowIconId::History);
  // Opened before any book, so nothing but the stored state could have maximised it.
  EXPECT_FALSE(history->isMaximized()) << "only books";
  auto* book = restarted.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  EXPECT_TRUE(book->isMaximized());
  book->showNormal();
  auto* next = restarted.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  EXPECT_FALSE(next->isMaximized()) << "a book made normal again ends it";
  restarted.close();
  // The default of 1 makes sure that the 0 was really written.
  EXPECT_EQ(m_fixture.settings.readInt("Window", "BookMaximized", 1), 0);
}

}  // namespace
