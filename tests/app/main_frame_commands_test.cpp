/*
 * Runs the main frame's commands through key presses, actions and direct calls, and checks which
 * window receives them, when they are enabled and how the windows they open are reused. The
 * earlier tests use TargetChildFrame, which takes a given set of commands and records those it
 * receives. The later ones open real book windows, where the state of the view decides whether a
 * command is enabled. The last search lives outside the frame in TheLastTextSearch, so the tests
 * that depend on it clear it at the start and at the end.
 */
#include "frame_fixture.h"

#include "view/book_view.h"
#include "view/book_view_frame.h"
#include "view/text_search.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace {

// The commands that belong to a child window. The tests use the set both to make a child that
// takes them all and to check the enabled state of each one.
std::set<CommandId> ChildCommands() {
  return {CommandId::Copy, CommandId::Find, CommandId::FindNext, CommandId::Contents, CommandId::AutoScroll};
}

struct KeyCase {
  QKeyCombination key;
  CommandId command;
  const char* name;
};

// Every key of the accelerator table.
const std::vector<KeyCase> kChildKeys = {
    {Qt::CTRL | Qt::Key_C, CommandId::Copy, "Ctrl+C"},
    {Qt::CTRL | Qt::Key_F, CommandId::Find, "Ctrl+F"},
    {QKeyCombination(Qt::Key_F3), CommandId::FindNext, "F3"},
    {Qt::CTRL | Qt::Key_Insert, CommandId::Copy, "Ctrl+Insert"},
    {Qt::CTRL | Qt::Key_T, CommandId::Contents, "Ctrl+T"},
    {Qt::CTRL | Qt::Key_R, CommandId::AutoScroll, "Ctrl+R"},
};

TEST(MainFrameKeys, EveryChildKeyReachesTheActiveChildWithItsCommand) {
  FrameFixture fixture;
  auto* child = new TargetChildFrame(ChildCommands());
  fixture.frame().CreateNewChild(child, WindowIconId::BookView);
  for (const KeyCase& key : kChildKeys) {
    // Cleared before each key, so the comparison also catches a key that runs its command twice or
    // reaches a second one.
    child->received.clear();
    fixture.press(key.key);
    EXPECT_EQ(child->received, std::vector<CommandId>{key.command}) << key.name;
  }
}

// Editing and pane keys belong to no command: the text of a book cannot change.
TEST(MainFrameKeys, EditingAndPaneKeysRunNoCommand) {
  FrameFixture fixture;
  auto* child = new TargetChildFrame(ChildCommands());
  fixture.frame().CreateNewChild(child, WindowIconId::BookView);
  // QKeyCombination is written out for the bare F6 because the elements of a braced list in a
  // range-for must have one type.
  for (const QKeyCombination key : {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert, Qt::CTRL | Qt::Key_X,
                                    Qt::SHIFT | Qt::Key_Delete, Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace,
                                    QKeyCombination(Qt::Key_F6), Qt::SHIFT | Qt::Key_F6}) {
    fixture.press(key);
    EXPECT_TRUE(child->received.empty()) << QKeySequence(key).toString().toStdString();
  }
}

TEST(MainFrameKeys, CtrlLAndCtrlHRunTheListCommands) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  fixture.press(Qt::CTRL | Qt::Key_L);
  ASSERT_NE(frame.bookListFrame(), nullptr);
  EXPECT_EQ(frame.historyFrame(), nullptr);
  fixture.press(Qt::CTRL | Qt::Key_H);
  ASSERT_NE(frame.historyFrame(), nullptr);
  EXPECT_EQ(frame.activeChild(), frame.historyFrame());
  EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 2);
}

TEST(MainFrameKeys, KeysOfACommandThatNoWindowTakesDoNothing) {
  FrameFixture fixture;
  auto* findOnly = new TargetChildFrame({CommandId::Find});
  fixture.frame().CreateNewChild(findOnly, WindowIconId::BookList);
  for (const KeyCase& key : kChildKeys) {
    fixture.press(key.key);
  }
  // The record is not cleared between keys here: six keys are pressed and just Ctrl+F may leave an
  // entry, while F3, Ctrl+C and the rest must leave none.
  EXPECT_EQ(findOnly->received, std::vector<CommandId>{CommandId::Find});
}

TEST(MainFrameCommands, ChildCommandsAreEnabledOnlyWhileTheActiveChildTakesThem) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  for (CommandId command : ChildCommands()) {
    EXPECT_FALSE(frame.commandAction(command)->isEnabled()) << "no child window: " << static_cast<int>(command);
  }
  auto* findOnly = new TargetChildFrame({CommandId::Find, CommandId::FindNext});
  frame.CreateNewChild(findOnly, WindowIconId::BookList);
  // The plain window is created last and so is the active child, which is why findOnly's commands
  // count for nothing until it is activated below.
  auto* plain = frame.CreateNewChild(new QMdiSubWindow, WindowIconId::History);
  for (CommandId command : ChildCommands()) {
    EXPECT_FALSE(frame.commandAction(command)->isEnabled()) << "a child that takes no commands";
  }
  frame.mdiArea()->setActiveSubWindow(findOnly);
  for (CommandId command : ChildCommands()) {
    EXPECT_EQ(frame.commandAction(command)->isEnabled(), findOnly->handlesCommand(command))
        << static_cast<int>(command);
  }
  frame.mdiArea()->setActiveSubWindow(plain);
  EXPECT_FALSE(frame.commandAction(CommandId::Find)->isEnabled());
  // A disabled command does nothing, even when run directly.
  frame.runCommand(CommandId::Find);
  EXPECT_TRUE(findOnly->received.empty());
}

TEST(MainFrameCommands, FrameCommandsAreAlwaysEnabledAndWindowCommandsWhileAChildExists) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  const std::vector<CommandId> always = {CommandId::BookList, CommandId::History, CommandId::Font,
                                         CommandId::Background, CommandId::CdDrive, CommandId::About,
                                         CommandId::ToggleToolBar, CommandId::ToggleStatusBar, CommandId::Exit};
  const std::vector<CommandId> windowCommands = {CommandId::Cascade, CommandId::TileHorizontally,
                                                 CommandId::ArrangeIcons};
  for (CommandId command : always) {
    EXPECT_TRUE(frame.commandAction(command)->isEnabled()) << static_cast<int>(command);
  }
  for (CommandId command : windowCommands) {
    EXPECT_FALSE(frame.commandAction(command)->isEnabled()) << static_cast<int>(command);
  }
  frame.OnBookList();
  for (CommandId command : windowCommands) {
    EXPECT_TRUE(frame.commandAction(command)->isEnabled()) << static_cast<int>(command);
  }
}

struct RaiseCase {
  const char* name;
  QKeyCombination key;
  // Asks the frame anew at each call, so the test can tell whether the second key press kept the
  // window or replaced it.
  std::function<QMdiSubWindow*(CMainFrame&)> window;
};

TEST(MainFrameLists, TheListCommandsBringTheirOneWindowBackFromMinimisedOrMaximised) {
  const std::vector<RaiseCase> cases = {
      {"Ctrl+L", Qt::CTRL | Qt::Key_L, [](CMainFrame& f) { return f.bookListFrame(); }},
      {"Ctrl+H", Qt::CTRL | Qt::Key_H, [](CMainFrame& f) { return f.historyFrame(); }},
  };
  const std::vector<std::pair<const char*, std::function<void(QMdiSubWindow&)>>> states = {
      {"minimised", [](QMdiSubWindow& w) { w.showMinimized(); }},
      {"maximised", [](QMdiSubWindow& w) { w.showMaximized(); }},
      {"behind another", [](QMdiSubWindow&) {}},
  };
  for (const RaiseCase& raise : cases) {
    for (const auto& [stateName, putAway] : states) {
      // A fresh frame for each of the six combinations, so no window is left over from the
      // previous one and the count of two at the end holds.
      FrameFixture fixture;
      CMainFrame& frame = fixture.frame();
      fixture.press(raise.key);
      QMdiSubWindow* window = raise.window(frame);
      ASSERT_NE(window, nullptr) << raise.name;
      putAway(*window);
      // The new child takes the activation away in each of the three states, which is why the
      // state named behind another needs no action of its own. Without the check that follows, a
      // key that did nothing could pass there.
      frame.CreateNewChild(new TargetChildFrame({}), WindowIconId::BookView);
      ASSERT_NE(frame.activeChild(), window);

      fixture.press(raise.key);
      EXPECT_EQ(raise.window(frame), window) << raise.name << " " << stateName << ": the same window";
      EXPECT_EQ(frame.activeChild(), window) << raise.name << " " << stateName;
      EXPECT_FALSE(window->isMinimized()) << raise.name << " " << stateName;
      EXPECT_FALSE(window->isMaximized()) << raise.name << " " << stateName;
      // isAncestorOf is false for the widget itself, so focus on the window proper needs the
      // second comparison.
      EXPECT_TRUE(window->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == window)
          << raise.name << " " << stateName << ": the focus is in the window";
      EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 2) << raise.name << " " << stateName;
    }
  }
}

TEST(MainFrameLists, AfterTheHistoryWindowClosedCtrlHCreatesANewOne) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  fixture.press(Qt::CTRL | Qt::Key_H);
  QPointer<QMdiSubWindow> first = frame.historyFrame();
  ASSERT_TRUE(first);
  first->close();
  // Qt deletes a closed window through a deferred delete that waits for the event loop, which this
  // test does not run; without this call the QPointer would still be set.
  FrameFixture::runDeferredDeletes();
  EXPECT_FALSE(first) << "the window deleted itself";
  EXPECT_EQ(frame.historyFrame(), nullptr);
  fixture.press(Qt::CTRL | Qt::Key_H);
  ASSERT_NE(frame.historyFrame(), nullptr);
  EXPECT_TRUE(frame.historyFrame()->isVisible());
  EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 1);
}

TEST(MainFrameLists, OnHistoryClosedForgetsTheWindowAndAPluggedFactoryMakesIt) {
  TargetListWindows* windows = nullptr;
  FrameFixture fixture([&windows](MainFrameDependencies& dependencies) {
    auto plugged = std::make_unique<TargetListWindows>();
    plugged->historyTitle = QStringLiteral("History");
    // The raw pointer is taken before the move, because plugged is empty afterwards. It lets the
    // test read the counters of the factory, which the frame's dependencies own from then on.
    windows = plugged.get();
    dependencies.listWindows = std::move(plugged);
  });
  CMainFrame& frame = fixture.frame();
  frame.OnHistory();
  QMdiSubWindow* first = frame.historyFrame();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowTitle(), QStringLiteral("History"));
  // Called directly, without closing the window, to show that this call alone makes the frame
  // forget it; the next OnHistory must then make a second one.
  frame.OnHistoryClosed();
  EXPECT_EQ(frame.historyFrame(), nullptr);
  frame.OnHistory();
  EXPECT_EQ(windows->historiesMade, 2);
}

TEST(MainFrameLists, TheBookListIsMadeOnceAndTheCommandThenBringsItBack) {
  TargetListWindows* windows = nullptr;
  FrameFixture fixture([&windows](MainFrameDependencies& dependencies) {
    auto plugged = std::make_unique<TargetListWindows>();
    windows = plugged.get();
    dependencies.listWindows = std::move(plugged);
  });
  CMainFrame& frame = fixture.frame();
  frame.OnBookList();
  QMdiSubWindow* first = frame.bookListFrame();
  frame.OnBookList();
  EXPECT_EQ(windows->bookListsMade, 1);
  EXPECT_EQ(frame.bookListFrame(), first);
}

TEST(MainFrameBars, TheToggleItemsHideAndShowTheBarsWithACheckWhileVisible) {
  const std::vector<std::pair<CommandId, std::function<QWidget*(CMainFrame&)>>> bars = {
      {CommandId::ToggleToolBar, [](CMainFrame& f) -> QWidget* { return f.toolBar(); }},
      {CommandId::ToggleStatusBar, [](CMainFrame& f) -> QWidget* { return f.statusBar(); }},
  };
  for (const auto& [command, bar] : bars) {
    FrameFixture fixture;
    CMainFrame& frame = fixture.frame();
    QAction* toggle = frame.commandAction(command);
    EXPECT_TRUE(bar(frame)->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    // trigger does what a click on the menu item does. The check mark and the bar's visibility are
    // tested after each trigger, so the two cannot drift apart unseen.
    toggle->trigger();
    EXPECT_FALSE(bar(frame)->isVisible());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(bar(frame)->isVisible());
    EXPECT_TRUE(toggle->isChecked());
  }
}

TEST(MainFrameBars, AHiddenToolBarIsBackAtTheTopAtTheNextStart) {
  {
    // The block ends the life of the first frame before the second one is built, as at a real
    // restart.
    FrameFixture fixture;
    fixture.frame().commandAction(CommandId::ToggleToolBar)->trigger();
    ASSERT_FALSE(fixture.frame().toolBar()->isVisible());
  }
  FrameFixture restarted;
  EXPECT_TRUE(restarted.frame().toolBar()->isVisible());
  EXPECT_EQ(restarted.frame().toolBarArea(restarted.frame().toolBar()), Qt::TopToolBarArea);
  EXPECT_TRUE(restarted.settings.writeLog().empty()) << "bar state is not stored";
}

TEST(MainFrameCommands, ExitClosesTheMainWindow) {
  FrameFixture fixture;
  fixture.frame().commandAction(CommandId::Exit)->trigger();
  EXPECT_FALSE(fixture.frame().isVisible());
}

}  // namespace

namespace {

// A book window in the main frame, its view holding a text and having the focus.
CBookViewFrame* OpenBookWindow(FrameFixture& fixture) {
  auto* book = new CBookViewFrame;
  fixture.frame().CreateNewChild(book, WindowIconId::BookView);
  // The tests below rely on positions in this text: 2 to 6 selects the word text, and words starts
  // at 12.
  book->view()->setText(std::make_shared<const std::string>("a text with words to find"));
  book->setFocus();
  return book;
}

TEST(MainFrameKeys, FindNextKeyInABookBeforeAnySearchDoesNothing) {
  TheLastTextSearch() = {};
  FrameFixture fixture;
  CBookViewFrame* book = OpenBookWindow(fixture);
  ASSERT_TRUE(book->view()->hasFocus());
  ASSERT_FALSE(fixture.frame().commandAction(CommandId::FindNext)->isEnabled());
  fixture.press(QKeyCombination(Qt::Key_F3));
  EXPECT_EQ(book->view()->findDialog(), nullptr) << "a disabled command opens no dialog";
  EXPECT_FALSE(TheLastTextSearch().valid);

  // Once there is a search to repeat, the same key repeats it.
  TextSearch search;
  search.what = "words";
  ASSERT_TRUE(book->view()->findText(search));
  // Moves the selection away from 12, so that the check below can pass only if F3 found the word
  // again.
  book->view()->setSelection(0, 0);
  fixture.press(QKeyCombination(Qt::Key_F3));
  EXPECT_EQ(book->view()->selectionStart(), 12);
  EXPECT_EQ(book->view()->findDialog(), nullptr);
  TheLastTextSearch() = {};
}

// One change to a view and the state its command must reach. When a newly opened view already has
// the opposite state, before stays empty.
struct StateChangeCase {
  const char* name;
  std::function<void(CBookView&)> before;  // may be empty
  std::function<void(CBookView&)> change;  // made without a key, a click or a focus change
  CommandId command;
  bool enabledAfter;
};

TEST(MainFrameCommands, WhatAViewCanDoShowsAsSoonAsItChanges) {
  const std::vector<StateChangeCase> cases = {
      {"a selection enables Copy", {}, [](CBookView& v) { v.setSelection(2, 6); }, CommandId::Copy, true},
      {"an emptied selection disables Copy", [](CBookView& v) { v.setSelection(2, 6); },
       [](CBookView& v) { v.setSelection(3, 3); }, CommandId::Copy, false},
      {"a select-all enables Copy", {}, [](CBookView& v) { v.selectAll(); }, CommandId::Copy, true},
      {"a search enables Find next", {},
       [](CBookView& v) {
         TextSearch search;
         search.what = "words";
         v.findText(search);
       },
       CommandId::FindNext, true},
      {"an empty text disables Find", {}, [](CBookView& v) { v.setText(std::make_shared<const std::string>()); },
       CommandId::Find, false},
  };
  for (const StateChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A search left by an earlier case or test would enable Find next from the start, and the case
    // that expects the change would fail its own precondition.
    TheLastTextSearch() = {};
    FrameFixture fixture;
    CBookViewFrame* book = OpenBookWindow(fixture);
    QAction* action = fixture.frame().commandAction(c.command);
    // Calling an empty std::function throws, so the cases without a preparation skip it.
    if (c.before) {
      c.before(*book->view());
    }
    // Without this a case could pass although the change had no effect, for example if Copy was
    // already enabled before the selection was made.
    ASSERT_NE(action->isEnabled(), c.enabledAfter) << "the case starts from the other state";
    c.change(*book->view());
    // No events are processed between the change and this check, so the action has to be updated
    // within the call to the view itself.
    EXPECT_EQ(action->isEnabled(), c.enabledAfter);
    TheLastTextSearch() = {};
  }
}

TEST(MainFrameCommands, AChangeInAChildThatIsNotActiveShowsWhenItIsActivated) {
  FrameFixture fixture;
  CBookViewFrame* behind = OpenBookWindow(fixture);
  CBookViewFrame* front = OpenBookWindow(fixture);
  QAction* copy = fixture.frame().commandAction(CommandId::Copy);
  // front was opened last and is active, so this selection must not touch the shared Copy action.
  // Activating behind makes its selection count, and going back to front disables Copy again.
  behind->view()->setSelection(0, 4);
  EXPECT_FALSE(copy->isEnabled()) << "the active window has no selection";
  fixture.frame().mdiArea()->setActiveSubWindow(behind);
  EXPECT_TRUE(copy->isEnabled());
  fixture.frame().mdiArea()->setActiveSubWindow(front);
  EXPECT_FALSE(copy->isEnabled());
}

}  // namespace
