/*
 * Checks the lock key state from the indicator bits up to the frame's panes. The plain tests need
 * no X server: one runs a table of bit patterns, the other measures the panes. The LockKeysUnderX
 * tests change the server's own modifiers and wait for XkbLockKeys to follow, clearing the locks
 * before and after so that no test inherits another's state.
 */
#include "app/lock_key_indicators.h"
#include "app/lock_key_panes.h"
#include "app/xcb_xkb.h"
#include "app/xkb_lock_keys.h"
#include "frame_fixture.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <vector>

namespace {

TEST(LockKeysFromIndicatorState, ReadsEachKeysIndicatorBit) {
  struct Case {
    const char* name;
    LockKeyIndicators indicators;
    std::uint32_t state;
    LockKeyState expected;
  };
  const LockKeyIndicators usual{0, 1, 2};  // the order of a common keymap
  // An index names the bit to test. With {5, 0, 31}, the state 0x80000021 has bits 0, 5 and 31
  // set, so all three keys are on, while 0x1 has only bit 0, which is Num there. A missing index
  // reads as off, and so do 32 and -1, which must be ruled out before any shift of a 32-bit value.
  const std::vector<Case> cases = {
      {"all off", usual, 0x0, {false, false, false}},
      {"caps", usual, 0x1, {true, false, false}},
      {"num", usual, 0x2, {false, true, false}},
      {"scroll", usual, 0x4, {false, false, true}},
      {"all", usual, 0x7, {true, true, true}},
      {"other indicators do not count", usual, 0xFFFFFFF8u, {false, false, false}},
      {"another order", {5, 0, 31}, 0x80000021u, {true, true, true}},
      {"another order, only num", {5, 0, 31}, 0x1, {false, true, false}},
      {"a keymap without scroll lock", {0, 1, std::nullopt}, 0x7, {true, true, false}},
      {"no indicators known", {}, 0xFFFFFFFFu, {false, false, false}},
      {"an index beyond the state", {32, -1, 2}, 0xFFFFFFFFu, {false, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockKeysFromIndicatorState(c.indicators, c.state), c.expected) << c.name;
  }
}

TEST(LockKeyPanes, HaveASunkenFrameWideEnoughForTheirText) {
  FrameFixture fixture;
  LockKeyPanes* panes = fixture.frame().lockKeyPanes();
  for (QLabel* pane : {panes->capsPane(), panes->numPane(), panes->scrollPane()}) {
    EXPECT_EQ(pane->frameShape(), QFrame::Panel);
    EXPECT_EQ(pane->frameShadow(), QFrame::Sunken);
    EXPECT_GT(pane->frameWidth(), 0);
    // The text is read from the property because a pane whose key is off shows an empty one.
    // contentsRect leaves out the frame, so this is the room the text really has.
    EXPECT_GE(pane->contentsRect().width(),
              pane->fontMetrics().horizontalAdvance(pane->property("indicatorText").toString()));
  }
}

// Needs the X server's keyboard: skips on the offscreen platform and runs under xvfb-run.
class LockKeysUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    m_xkb = XkbLockKeys::instance();
    if (m_xkb == nullptr) {
      GTEST_SKIP() << "not on X11 (" << qPrintable(QGuiApplication::platformName())
                   << "); the suite runs this test under xvfb-run";
    }
    m_connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    lock(0);
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when there is no connection to use.
    if (m_xkb != nullptr) {
      lock(0);
    }
  }

  // Locks exactly these modifiers, as pressing Caps Lock or Num Lock would.
  void lock(std::uint8_t modifiers) {
    // The mask of modifiers the request may touch. Those in it but not in modifiers are unlocked,
    // so lock(0) clears both and XCB_MOD_MASK_LOCK alone also turns Num Lock off.
    const std::uint8_t all = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
    xcb_xkb_latch_lock_state(m_connection, XCB_XKB_ID_USE_CORE_KBD, all, modifiers, 0, 0, 0, 0, 0);
    // Without the flush the request could stay in xcb's buffer and the server would never see the
    // change.
    xcb_flush(m_connection);
  }
  bool becomes(const LockKeyState& expected) {
    // Runs the event loop while it waits, which is how the server's event gets to XkbLockKeys.
    return QTest::qWaitFor([&] { return m_xkb->state() == expected; }, kEventuallyMs);
  }

  XkbLockKeys* m_xkb = nullptr;
  xcb_connection_t* m_connection = nullptr;
};

TEST_F(LockKeysUnderX, TheServersIndicatorsAreFollowedAsTheyChange) {
  ASSERT_TRUE(becomes({false, false, false}));
  // Created after the first wait, so changes from the set-up's unlocking are not counted.
  QSignalSpy changes(m_xkb, &XkbLockKeys::changed);
  lock(XCB_MOD_MASK_LOCK);
  EXPECT_TRUE(becomes({true, false, false}));
  EXPECT_GE(changes.count(), 1) << "the server's event told it";
  lock(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
  EXPECT_TRUE(becomes({true, true, false}));
  m_xkb->reread();
  EXPECT_EQ(m_xkb->state(), (LockKeyState{true, true, false})) << "the event and the server agree";
  EXPECT_EQ(ReadSystemLockKeys(), (LockKeyState{true, true, false}));
  lock(0);
  EXPECT_TRUE(becomes({false, false, false}));
}

TEST_F(LockKeysUnderX, ThePanesLightWithoutAKeyPressInThisProgram) {
  // The fixture's own reader returns its lockKeys field, which the server never changes, so this
  // test puts the system's reader in its place.
  FrameFixture fixture([](MainFrameDependencies& dependencies) { dependencies.lockKeyReader = ReadSystemLockKeys; });
  LockKeyPanes* panes = fixture.frame().lockKeyPanes();
  ASSERT_TRUE(becomes({false, false, false}));
  EXPECT_EQ(panes->capsPane()->text(), QString());
  lock(XCB_MOD_MASK_LOCK);
  EXPECT_TRUE(QTest::qWaitFor([&] { return panes->capsPane()->text() == QStringLiteral("CAP"); }, kEventuallyMs));
  EXPECT_EQ(panes->numPane()->text(), QString());
}

}  // namespace
