/*
 * Checks how child windows are tiled, cascaded and lined up as icons, and how the lock key lights
 * are read. The layout functions are tried first as plain geometry on rectangles, then through the
 * main frame's commands on real MDI windows, where sizes depend on the style and are measured
 * instead of fixed. The lock key test builds small folder trees in place of the system's LED
 * folder.
 */
#include "app/lock_key_state.h"
#include "app/mdi_arrangement.h"
#include "frame_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QMdiArea>

namespace {

TEST(TileHorizontally, WindowsShareTheAreaWithoutGapsOrOverlap) {
  const QRect area(10, 20, 600, 400);
  struct Case {
    int count;
    int columns;
  };
  // The column count is the whole part of the square root of the window count: 3 gives 1, 4 to 7
  // give 2, 9 and 10 give 3.
  for (const Case& c : std::vector<Case>{{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {7, 2}, {9, 3}, {10, 3}}) {
    const QList<QRect> rects = TileHorizontally(c.count, area);
    ASSERT_EQ(rects.size(), c.count);
    // All windows lie inside the area and no two overlap, so if their sizes add up to the area's
    // 600 x 400 = 240000 there can be no gap either.
    long long covered = 0;
    std::set<int> lefts;
    for (qsizetype i = 0; i < rects.size(); ++i) {
      EXPECT_TRUE(area.contains(rects[i])) << c.count << " windows, window " << i;
      covered += static_cast<long long>(rects[i].width()) * rects[i].height();
      lefts.insert(rects[i].left());
      for (qsizetype j = i + 1; j < rects.size(); ++j) {
        EXPECT_FALSE(rects[i].intersects(rects[j])) << c.count << " windows: " << i << " and " << j;
      }
    }
    EXPECT_EQ(covered, static_cast<long long>(area.width()) * area.height()) << c.count << " windows";
    // Windows of one column share a left edge, so the different left edges count the columns.
    EXPECT_EQ(lefts.size(), static_cast<std::size_t>(c.columns)) << c.count << " windows";
  }
  // Up to three, each window spans the full width, one above the other.
  for (const QRect& rect : TileHorizontally(3, area)) {
    EXPECT_EQ(rect.width(), area.width());
  }
  // No windows or an empty area gives an empty list, not empty rectangles.
  EXPECT_TRUE(TileHorizontally(0, area).isEmpty());
  EXPECT_TRUE(TileHorizontally(3, QRect()).isEmpty());
}

TEST(Cascade, StepsFromTheCornerAndGivesEachTheSizeTheStepsLeave) {
  const QRect area(10, 20, 900, 600);
  struct Case {
    int count;
    int step;
    QList<QRect> rects;
  };
  // Three windows at step 25 take two steps, 50 in all, so each is 900 - 50 = 850 wide and 600 -
  // 50 = 550 high, and the last one ends exactly at the area's far corner. A step of 0 puts
  // full-size windows on top of each other.
  const std::vector<Case> cases = {
      {1, 25, {QRect(10, 20, 900, 600)}},
      {3, 25, {QRect(10, 20, 850, 550), QRect(35, 45, 850, 550), QRect(60, 70, 850, 550)}},
      // Half the shorter side is 300: twelve steps of 25 at most, then the corner again.
      {15, 25, {}},
      {2, 0, {QRect(10, 20, 900, 600), QRect(10, 20, 900, 600)}},
  };
  for (const Case& c : cases) {
    const QList<QRect> rects = Cascade(c.count, c.step, area);
    ASSERT_EQ(rects.size(), c.count) << c.count << " windows";
    // An empty list marks a case that is held to the general bounds only; its places are checked
    // after the loop.
    if (!c.rects.isEmpty()) {
      EXPECT_EQ(rects, c.rects) << c.count << " windows";
    }
    for (const QRect& rect : rects) {
      EXPECT_TRUE(area.contains(rect)) << c.count << " windows";
      EXPECT_GE(rect.width(), area.width() / 2);
      EXPECT_GE(rect.height(), area.height() / 2);
    }
  }
  const QList<QRect> many = Cascade(15, 25, area);
  // Twelve steps of 25 are 300: the place is 10 + 300, 20 + 300 and the size 900 - 300 by 600 -
  // 300. Every window gets this size, also those after the return to the corner.
  EXPECT_EQ(many[12], QRect(310, 320, 600, 300));
  EXPECT_EQ(many[13], QRect(10, 20, 600, 300)) << "the corner again";
  EXPECT_TRUE(Cascade(0, 25, area).isEmpty());
  EXPECT_TRUE(Cascade(2, 25, QRect()).isEmpty());
}

TEST(ArrangeIcons, IconsLineUpAlongTheBottomAndWrapUpwards) {
  const QRect area(0, 0, 250, 300);
  const QList<QSize> sizes(4, QSize(100, 30));
  const QList<QPoint> places = ArrangeIcons(sizes, area);
  // Two icons of 100 fit into 250. The bottom row starts at 300 - 30 = 270 and the next one lies
  // 30 above it.
  EXPECT_EQ(places, (QList<QPoint>{{0, 270}, {100, 270}, {0, 240}, {100, 240}}));
  EXPECT_EQ(ArrangeIcons({QSize(400, 30)}, area), (QList<QPoint>{{0, 270}})) << "a wide icon still starts a row";
}

TEST(MainFrameWindows, TheWindowCommandsActOnAllChildWindowsTheBookListIncluded) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  frame.resize(800, 600);
  frame.OnBookList();
  frame.OnHistory();
  auto* book = frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
  // In creation order the list is book list, history, book; the checks by index below rely on
  // that.
  const QList<QMdiSubWindow*> windows = frame.mdiArea()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(windows.size(), 3);

  frame.commandAction(CommandId::TileHorizontally)->trigger();
  const QRect area = frame.mdiArea()->viewport()->rect();
  for (QMdiSubWindow* window : windows) {
    EXPECT_EQ(window->geometry().width(), area.width());
    // The height need not divide by three, so a window may differ by a pixel.
    EXPECT_NEAR(window->geometry().height(), area.height() / 3.0, 1.0);
  }
  EXPECT_EQ(windows[0]->geometry().top(), area.top());
  // QRect::bottom() is the last row inside the rectangle, so the neighbour starts one below it.
  EXPECT_EQ(windows[1]->geometry().top(), windows[0]->geometry().bottom() + 1);
  EXPECT_EQ(windows[2]->geometry().top(), windows[1]->geometry().bottom() + 1);
  EXPECT_EQ(windows[2]->geometry().bottom(), area.bottom());

  frame.mdiArea()->setActiveSubWindow(windows[1]);
  // Cascading has to undo the maximised state and still keep this window, the middle one by
  // creation, in front.
  windows[1]->showMaximized();
  frame.commandAction(CommandId::Cascade)->trigger();
  const QList<QMdiSubWindow*> stacked = frame.mdiArea()->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(stacked.size(), 3);
  EXPECT_EQ(stacked.last(), windows[1]) << "the active window stays in front";
  // Taken from the result, because the title bar's height depends on the style. The position
  // checks below then hold all three windows to this one step.
  const int step = stacked[1]->x() - stacked[0]->x();
  EXPECT_GT(step, 10) << "a title bar's height";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(stacked[i]->isMaximized());
    EXPECT_EQ(stacked[i]->geometry(), QRect(QPoint(step * i, step * i), area.size() - QSize(2 * step, 2 * step)))
        << "window " << i;
  }

  book->showMinimized();
  frame.bookListFrame()->showMinimized();
  frame.commandAction(CommandId::ArrangeIcons)->trigger();
  EXPECT_EQ(frame.bookListFrame()->geometry().bottom(), area.bottom());
  EXPECT_EQ(book->geometry().bottom(), area.bottom());
  // The book list was created before the book, so its icon takes the corner and the book's follows
  // directly to its right.
  EXPECT_EQ(frame.bookListFrame()->x(), 0);
  EXPECT_EQ(book->x(), frame.bookListFrame()->width());
}

TEST(LockKeyState, ALockCountsAsOnWhenAnyKeyboardsLightIsOn) {
  struct Light {
    const char* name;
    const char* brightness;
  };
  struct Case {
    std::vector<Light> lights;
    LockKeyState expected;
  };
  // Any number other than zero lights a lock, as 255 shows, and one lit keyboard is enough when
  // another is dark. Text that is no number counts as off, and lights with other names are passed
  // over.
  const std::vector<Case> cases = {
      {{}, {false, false, false}},
      {{{"input3::capslock", "1\n"}, {"input3::numlock", "0\n"}, {"input3::scrolllock", "0\n"}}, {true, false, false}},
      {{{"input3::capslock", "0\n"}, {"input7::capslock", "1\n"}}, {true, false, false}},
      {{{"input3::numlock", "255\n"}, {"input3::scrolllock", "1\n"}}, {false, true, true}},
      {{{"input3::capslock", "garbage"}, {"phy0-led", "1\n"}, {"input3::kana", "1\n"}}, {false, false, false}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TempDir leds;
    for (const Light& light : cases[i].lights) {
      // Each light is a folder holding a file named brightness, as Linux lays them out.
      leds.write(std::string(light.name) + "/brightness", light.brightness);
    }
    EXPECT_EQ(ReadLockKeyState(leds.path()), cases[i].expected) << "case " << i;
  }
  EXPECT_EQ(ReadLockKeyState("/nonexistent/leds"), LockKeyState{}) << "no LED folder: all off";
}

}  // namespace
