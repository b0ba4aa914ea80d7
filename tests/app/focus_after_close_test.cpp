/*
 * Checks that closing a child window hands activity back to the window active before it, whatever
 * the order of creation. Each close is followed by runDeferredDeletes, so the closed window is
 * really gone before the active child is read.
 */
#include "app/main_frame.h"
#include "frame_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

TEST(FocusAfterClose, TheWindowActiveBeforeABookBecomesActiveAgainWhenTheBookCloses) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  frame.OnBookList();
  frame.OnHistory();
  QMdiSubWindow* history = frame.historyFrame();
  QMdiSubWindow* list = frame.bookListFrame();

  // A book opened from the history goes back to the history, not to the book list.
  ASSERT_EQ(frame.activeChild(), history);
  auto* first = frame.CreateNewChild(new TargetChildFrame({}, QStringLiteral("first")), WindowIconId::BookView);
  ASSERT_EQ(frame.activeChild(), first);
  first->close();
  FrameFixture::runDeferredDeletes();
  EXPECT_EQ(frame.activeChild(), history) << "not the book list, which was created first";
  // isAncestorOf is false for the widget itself, so focus on the window itself is checked
  // separately.
  EXPECT_TRUE(history->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == history);

  // With two books, each close goes back one step of the activations.
  frame.mdiArea()->setActiveSubWindow(list);
  auto* second = frame.CreateNewChild(new TargetChildFrame({}, QStringLiteral("second")), WindowIconId::BookView);
  auto* third = frame.CreateNewChild(new TargetChildFrame({}, QStringLiteral("third")), WindowIconId::BookView);
  // The activations now run list, second, third, history, third, so closing third must give
  // history, although second was created just before it.
  frame.mdiArea()->setActiveSubWindow(history);
  frame.mdiArea()->setActiveSubWindow(third);
  third->close();
  FrameFixture::runDeferredDeletes();
  EXPECT_EQ(frame.activeChild(), history);
  frame.mdiArea()->setActiveSubWindow(second);
  second->close();
  FrameFixture::runDeferredDeletes();
  EXPECT_EQ(frame.activeChild(), history);
}

}  // namespace
