// Scrolling a book by itself: whole pixels per frame at the chosen speed, played by hand on a
// clock of the test's own; keys change the speed, any other key, a click or the end stops it.
#include "book_view_fixture.h"

#include "view/auto_scroll.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Plays auto-scrolling with times given by the test, first on AutoScroll alone and then through
// the book view. A speed is an index into kPixelsPerSecond, and each advance turns the time since
// the previous one into whole pixels. The view tests inject a clock that moves only when a frame
// is played, which makes the distances exact. They also cover what the view adds: the command, the
// keys, the click and the stop at the last page.
TEST(AutoScroll, FramesOfAnyLengthAddUpToTheDistanceOfTheirTimeAndLongOnesAreCut) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> frames;  // milliseconds each
    std::int64_t counted;              // of their time
  };
  // The uneven frames add up to 206 ms, with the one of 50 ms counted in full. In the stall, the
  // frame of 1500 ms counts only as kLongestFrameMs.
  const Case cases[] = {
      {"steady 60 Hz", std::vector<std::int64_t>(120, 16), 120 * 16},
      {"uneven", {16, 17, 16, 33, 8, 16, 50, 1, 0, 16, 17, 16}, 206},
      {"a stall", {16, 16, 1500, 16}, 16 + 16 + AutoScroll::kLongestFrameMs + 16},
  };
  for (const Case& c : cases) {
    for (int speed = 0; speed < static_cast<int>(AutoScroll::kPixelsPerSecond.size()); ++speed) {
      AutoScroll scroll;
      scroll.setSpeed(speed);
      // A start away from zero shows that time is counted from start() and not from the clock's
      // origin.
      std::int64_t now = 5000;
      scroll.start(now);
      std::int64_t pixels = 0;
      for (const std::int64_t frame : c.frames) {
        now += frame;
        const int step = scroll.advance(now);
        EXPECT_GE(step, 0);
        // The extra pixel allows for the fraction carried over from earlier frames: 1.6 pixels on
        // top of a left-over 0.5 make a step of 2.
        EXPECT_LE(step, (AutoScroll::kLongestFrameMs * AutoScroll::kPixelsPerSecond[static_cast<std::size_t>(speed)]) / 1000 + 1);
        pixels += step;
      }
      // The total is rounded down once, not per frame. At 32 pixels a second, 120 frames of 16 ms
      // make 61.44 pixels, so 61; rounding each frame's 0.512 down by itself would never move at
      // all.
      EXPECT_EQ(pixels, c.counted * AutoScroll::kPixelsPerSecond[static_cast<std::size_t>(speed)] / 1000)
          << c.name << " at speed " << speed;
    }
  }
}

TEST(AutoScroll, ItMovesOnlyWhileRunningAndTheSpeedStaysInItsSteps) {
  AutoScroll scroll;
  EXPECT_EQ(scroll.advance(1000), 0) << "not started";
  scroll.start(1000);
  EXPECT_EQ(scroll.advance(900), 0) << "a clock that went back counts no time";
  scroll.stop();
  EXPECT_EQ(scroll.advance(5000), 0);
  scroll.setSpeed(0);
  // slower() answers false at the lowest step, as faster() does at the highest.
  EXPECT_FALSE(scroll.slower());
  // An index beyond the table is brought back to the last step.
  scroll.setSpeed(99);
  EXPECT_EQ(scroll.speed(), static_cast<int>(AutoScroll::kPixelsPerSecond.size()) - 1);
  EXPECT_FALSE(scroll.faster());
  EXPECT_TRUE(scroll.slower());
}

class AutoScrollViewTest : public BookViewTest {
 protected:
  void SetUp() override {
    BookViewTest::SetUp();
    std::string book;
    for (int i = 0; i < 200; ++i) {
      book += "Строка " + std::to_string(i) + "\n";
    }
    load(book);
    // The view reads the fixture's time through this, so no real time passes into a test.
    view->setAutoScrollClock([this] { return now; });
  }
  // Plays frames of 16 ms.
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      // Time moves before the frame is played, so each frame sees 16 ms more than the last.
      now += 16;
      view->autoScrollFrame();
    }
  }
  // How far the text has scrolled, in pixels.
  long long scrolled() const {
    return static_cast<long long>(view->firstVisibleLine()) * view->lineHeight() + view->pixelOffset();
  }
  std::int64_t now = 100000;
};

TEST_F(AutoScrollViewTest, TheTextMovesUpByPixelsAtTheChosenSpeed) {
  view->setAutoScrollSpeed(6);  // 32 pixels a second
  ASSERT_TRUE(view->handlesCommand(CommandId::AutoScroll));
  view->onCommand(CommandId::AutoScroll);
  ASSERT_TRUE(view->autoScrolling());
  EXPECT_TRUE(view->commandChecked(CommandId::AutoScroll));
  // 16 ms at 32 pixels a second is 0.512 pixels; the second frame brings it to 1.024, and one
  // pixel is moved.
  frames(1);
  EXPECT_EQ(scrolled(), 0) << "half a pixel waits for the next frame";
  frames(1);
  EXPECT_EQ(scrolled(), 1);
  EXPECT_EQ(view->pixelOffset(), 1) << "a pixel, not a line";
  // 125 frames of 16 ms are 2000 ms, which makes 64 pixels.
  frames(123);  // 2 seconds in all
  EXPECT_EQ(scrolled(), 64);
  EXPECT_EQ(view->firstVisibleLine(), 64 / view->lineHeight());

  // The command again stops it, at a whole line.
  view->onCommand(CommandId::AutoScroll);
  EXPECT_FALSE(view->autoScrolling());
  EXPECT_EQ(view->pixelOffset(), 0);
  // Taken after the stop, because going back to a whole line can itself change the distance.
  const long long stopped = scrolled();
  frames(60);
  EXPECT_EQ(scrolled(), stopped);
}

TEST_F(AutoScrollViewTest, DownAndUpChangeTheSpeedAndAnyOtherKeyStopsIt) {
  view->setAutoScrollSpeed(3);
  // Created after the first speed is set, so that it records only the changes made by the keys.
  QSignalSpy speeds(view.get(), &CBookView::autoScrollSpeedChanged);
  view->startAutoScroll();
  QTest::keyClick(view.get(), Qt::Key_Down);
  QTest::keyClick(view.get(), Qt::Key_Plus);
  QTest::keyClick(view.get(), Qt::Key_Up);
  // The speed goes from 3 to 4 and 5 with Down and Plus, then back to 4 with Up. The count must
  // hold before the entries are indexed.
  ASSERT_EQ(speeds.size(), 3);
  EXPECT_EQ(speeds[0][0].toInt(), 4);
  EXPECT_EQ(speeds[1][0].toInt(), 5);
  EXPECT_EQ(speeds[2][0].toInt(), 4);
  EXPECT_EQ(view->autoScrollSpeed(), 4);
  EXPECT_TRUE(view->autoScrolling()) << "speed keys do not stop it";
  EXPECT_EQ(view->firstVisibleLine(), 0) << "nor do they scroll or move the caret";

  const int caret = view->caretPosition();
  // End would move the caret if the view handled it as usual, so an unchanged caret shows that the
  // key was used up by the stop.
  QTest::keyClick(view.get(), Qt::Key_End);
  EXPECT_FALSE(view->autoScrolling());
  EXPECT_EQ(view->caretPosition(), caret) << "the key that stops it does nothing else";
}

TEST_F(AutoScrollViewTest, AClickStopsItAndTheEndOfTheBookToo) {
  view->startAutoScroll();
  frames(10);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(view->autoScrolling());

  // The highest step, so that the end is reached within the frames played.
  view->setAutoScrollSpeed(static_cast<int>(AutoScroll::kPixelsPerSecond.size()) - 1);
  view->startAutoScroll();
  // 6250 frames, or 100 seconds on the test's clock. Those left over after the scrolling has
  // stopped itself must change nothing.
  frames(100000 / 16);  // far longer than the book takes
  EXPECT_FALSE(view->autoScrolling());
  EXPECT_EQ(view->pixelOffset(), 0);
  EXPECT_EQ(view->firstVisibleLine() + view->linesPerPage(), view->lineCount()) << "the last page shows";
}

}  // namespace
