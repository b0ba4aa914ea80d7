/*
 * Builds main frames through FrameFixture and checks what surrounds the text: the toolbar, the
 * window icons and the status bar. The tests compare actions, widgets and pixels with tables
 * written in the order or state the frame must show. A test that needs a frame makes its own, so
 * no click or key carries over into the next one. The bitmap test and the first icon test need no
 * frame and look at image data alone.
 */
#include "app/lock_key_panes.h"
#include "app/sixteen_colours.h"
#include "app/toolbar_bitmap.h"
#include "app/window_icons.h"
#include "frame_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QTest>

#include <set>

namespace {

// One expected toolbar position. The command is compared only when separator is false and action
// is null; in the other rows BookList merely fills the field and is not read.
struct ButtonCase {
  CommandId command;  // nothing stands for a separator
  bool separator;
  const char* tooltip;
  const char* action = nullptr;  // the name of an action that is no frame command
};

TEST(MainFrameToolBar, EightButtonsInOrderWithTheirSeparatorsAndTooltips) {
  const std::vector<ButtonCase> expected = {
      {CommandId::BookList, false, "Вызвать список книг"},
      {CommandId::History, false, "Вызвать History"},
      {CommandId::BookList, true, ""},
      {CommandId::Find, false, "Найти текст"},
      {CommandId::FindNext, false, "Продолжить поиск"},
      {CommandId::BookList, false, "Поиск по книгам (Ctrl+Shift+F)", "searchBooks"},
      {CommandId::BookList, true, ""},
      {CommandId::Copy, false, "Скопировать выделенный текст в Clipboard"},
      {CommandId::BookList, true, ""},
      {CommandId::Font, false, "Установить шрифт просмотра текста"},
      {CommandId::Background, false, "Установить цвет фона"},
  };
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  const QList<QAction*> actions = frame.toolBar()->actions();
  // This must stop the test on a mismatch, because the loop below indexes the table with the
  // toolbar's positions and a longer toolbar would read past its end.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const ButtonCase& button = expected[static_cast<std::size_t>(i)];
    if (button.separator) {
      EXPECT_TRUE(actions[i]->isSeparator()) << "position " << i;
      continue;
    }
    if (button.action != nullptr) {
      EXPECT_EQ(actions[i]->objectName(), QString::fromUtf8(button.action)) << "position " << i;
    } else {
      // The button must be the very QAction that commandAction returns, not another one with the
      // same text, so that enabling or disabling the command reaches the toolbar as well. The book
      // search button is matched by name because it has no CommandId to look it up by.
      EXPECT_EQ(actions[i], frame.commandAction(button.command)) << "position " << i;
    }
    EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(button.tooltip)) << "position " << i;
    EXPECT_FALSE(actions[i]->icon().isNull()) << "position " << i;
  }
  EXPECT_EQ(frame.toolBar()->iconSize(), QSize(16, 15));
  EXPECT_EQ(frame.toolBar()->allowedAreas(), Qt::AllToolBarAreas);
  EXPECT_TRUE(frame.toolBar()->isMovable());
  EXPECT_TRUE(frame.toolBar()->isFloatable());
}

TEST(MainFrameToolBar, TheFirstButtonRunsTheBookListCommand) {
  FrameFixture fixture;
  QWidget* button = fixture.frame().toolBar()->widgetForAction(fixture.frame().commandAction(CommandId::BookList));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_NE(fixture.frame().bookListFrame(), nullptr);
}

// The colours of one 16-pixel slice of the bitmap.
std::set<QRgb> ColoursOf(const QImage& bitmap, int index) {
  // pixel gives the colour, not the palette index, so the set can be compared with QRgb values.
  // Slice 2, for example, starts at x 32 and ends at 47.
  std::set<QRgb> colours;
  for (int y = 0; y < kToolBarImageHeight; ++y) {
    for (int x = 0; x < kToolBarImageWidth; ++x) {
      colours.insert(bitmap.pixel(index * kToolBarImageWidth + x, y));
    }
  }
  return colours;
}

TEST(MainFrameToolBar, TheBitmapHoldsEightDistinctImagesInSixteenColours) {
  const QImage bitmap = ToolBarBitmap();
  EXPECT_EQ(bitmap.size(), QSize(128, 15));
  EXPECT_EQ(bitmap.colorCount(), 16);
  const QList<QRgb> palette = sixteen::Palette();
  struct Look {
    const char* what;
    std::vector<QRgb> mustHave;
  };
  // The rows stand in the order of the images, because the loop uses one index for both. A new
  // image needs a new row here, or the index runs past the end.
  const std::vector<Look> looks = {
      {"a dark blue L", {sixteen::DarkBlue}},
      {"a dark blue H", {sixteen::DarkBlue}},
      {"binoculars", {sixteen::Black}},
      {"binoculars with a red arrow", {sixteen::Black, sixteen::Red}},
      {"scissors", {sixteen::Black}},
      {"a blue A over a red bar", {sixteen::Blue, sixteen::Red}},
      {"a paint bucket over a yellow bar", {sixteen::Black, sixteen::Yellow}},
      {"a magnifier", {sixteen::Black, sixteen::Cyan, sixteen::White}},
  };
  std::set<QByteArray> distinct;
  for (int i = 0; i < kToolBarImageCount; ++i) {
    const std::set<QRgb> colours = ColoursOf(bitmap, i);
    // An empty slice would hold just its background colour, so a second colour shows that
    // something is drawn.
    EXPECT_GT(colours.size(), 1u) << looks[static_cast<std::size_t>(i)].what << " is drawn";
    for (QRgb colour : colours) {
      EXPECT_TRUE(palette.contains(colour)) << looks[static_cast<std::size_t>(i)].what;
    }
    for (QRgb colour : looks[static_cast<std::size_t>(i)].mustHave) {
      EXPECT_EQ(colours.count(colour), 1u) << looks[static_cast<std::size_t>(i)].what;
    }
    // copy gives the slice a buffer of its own, with no pixels of its neighbours, and QByteArray
    // copies those bytes, so the entries outlive the slice. The set drops duplicates: two equal
    // images would leave one entry fewer than kToolBarImageCount.
    const QImage slice = bitmap.copy(i * kToolBarImageWidth, 0, kToolBarImageWidth, kToolBarImageHeight);
    distinct.insert(QByteArray(reinterpret_cast<const char*>(slice.constBits()), slice.sizeInBytes()));
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kToolBarImageCount));
  // The letter L: its stem on the left and its foot at the bottom, nothing at the top right.
  EXPECT_EQ(bitmap.pixel(5, 3), sixteen::DarkBlue);
  EXPECT_EQ(bitmap.pixel(11, 11), sixteen::DarkBlue);
  EXPECT_EQ(bitmap.pixel(11, 3), sixteen::Silver);
}

TEST(MainFrameIcons, EveryWindowKindHasItsOwnIconAtBothSizes) {
  std::set<QByteArray> distinct;
  for (WindowIconId id : {WindowIconId::MainFrame, WindowIconId::BookList, WindowIconId::BookView,
                          WindowIconId::History}) {
    const QIcon icon = WindowIcon(id);
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32))) << static_cast<int>(id);
    EXPECT_TRUE(sizes.contains(QSize(16, 16))) << static_cast<int>(id);
    // Bytes can be compared only between images of the same pixel format, so each image is
    // converted to ARGB32 before its bytes go into the set.
    const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(distinct.size(), 4u);
}

TEST(MainFrameIcons, ChildWindowsGetTheIconOfTheirKind) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  EXPECT_FALSE(frame.windowIcon().isNull());
  frame.OnBookList();
  frame.OnHistory();
  // QIcon has no equality operator, so the icons are compared as rendered images of the same size.
  const QImage bookList = frame.bookListFrame()->windowIcon().pixmap(16, 16).toImage();
  const QImage history = frame.historyFrame()->windowIcon().pixmap(16, 16).toImage();
  EXPECT_EQ(bookList, WindowIcon(WindowIconId::BookList).pixmap(16, 16).toImage());
  EXPECT_EQ(history, WindowIcon(WindowIconId::History).pixmap(16, 16).toImage());
}

// An empty string in the table means that the command must have an empty status tip, not that the
// row is skipped.
TEST(MainFrameStatusBar, EveryCommandCarriesItsPromptAndCommandsWithoutAStringNone) {
  const std::vector<std::pair<CommandId, const char*>> prompts = {
      {CommandId::Background, "Установить цвет фона"},
      {CommandId::Font, "Установить шрифт просмотра текста"},
      {CommandId::History, "Вызвать History"},
      {CommandId::BookList, "Вызвать список книг"},
      {CommandId::Copy, "Скопировать выделенный текст в Clipboard"},
      {CommandId::Find, "Найти текст"},
      {CommandId::FindNext, "Продолжить поиск"},
      {CommandId::About, "Display program information, version number and copyright"},
      {CommandId::Exit, "Quit the application; prompts to save documents"},
      {CommandId::ToggleToolBar, "Show or hide the toolbar"},
      {CommandId::ToggleStatusBar, "Show or hide the status bar"},
      {CommandId::CdDrive, ""},
      {CommandId::Cascade, ""},
      {CommandId::TileHorizontally, ""},
      {CommandId::ArrangeIcons, ""},
  };
  FrameFixture fixture;
  for (const auto& [command, prompt] : prompts) {
    EXPECT_EQ(fixture.frame().commandAction(command)->statusTip(), QString::fromUtf8(prompt))
        << static_cast<int>(command);
  }
  // These four commands have no button on the toolbar, so the toolbar test above does not cover
  // their tooltips.
  const std::vector<std::pair<CommandId, const char*>> tooltips = {
      {CommandId::About, "About"}, {CommandId::Exit, "Exit"},
      {CommandId::ToggleToolBar, "Toggle ToolBar"}, {CommandId::ToggleStatusBar, "Toggle StatusBar"}};
  for (const auto& [command, tooltip] : tooltips) {
    EXPECT_EQ(fixture.frame().commandAction(command)->toolTip(), QString::fromUtf8(tooltip));
  }
}

TEST(MainFrameStatusBar, APointedItemShowsItsPromptOverReady) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Pagorin"));
  EXPECT_EQ(frame.messagePane()->text(), QStringLiteral("Ready"));
  EXPECT_TRUE(frame.messagePane()->isVisible());
  // A menu shows an item's prompt through the menu bar that opened it.
  frame.commandAction(CommandId::Find)->showStatusText(frame.menuBar());
  EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("Найти текст"));
  EXPECT_FALSE(frame.messagePane()->isVisible());
  // Pointing at nothing again.
  QStatusTipEvent leave{QString()};
  // The event climbs from the menu bar to the main window, which puts the tip in the status bar;
  // an empty tip clears the message, and that brings the Ready pane back. sendEvent delivers the
  // event before it returns, so the checks can follow directly.
  QCoreApplication::sendEvent(frame.menuBar(), &leave);
  EXPECT_TRUE(frame.statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(frame.messagePane()->isVisible());
}

TEST(MainFrameStatusBar, TheLockPanesShowTheirTextWhileTheirKeyIsOn) {
  struct Case {
    LockKeyState state;
    const char* caps;
    const char* num;
    const char* scroll;
  };
  const std::vector<Case> cases = {
      {{false, false, false}, "", "", ""},
      {{true, false, false}, "CAP", "", ""},
      {{false, true, false}, "", "NUM", ""},
      {{false, false, true}, "", "", "SCRL"},
      {{true, true, true}, "CAP", "NUM", "SCRL"},
  };
  FrameFixture fixture;
  LockKeyPanes* panes = fixture.frame().lockKeyPanes();
  ASSERT_NE(panes, nullptr);
  // Taken before the first case, so a pane that grew to fit CAP or shrank when blank would differ
  // in one of the cases.
  const int capsWidth = panes->capsPane()->width();
  for (const Case& c : cases) {
    // Setting the state alone changes no pane. One release of Caps Lock makes the panes read all
    // three flags, so it serves the num and scroll rows too.
    fixture.lockKeys = c.state;
    // The release of a lock key makes the panes read the state again.
    QTest::keyRelease(&fixture.frame(), Qt::Key_CapsLock);
    EXPECT_EQ(panes->capsPane()->text(), QString::fromLatin1(c.caps));
    EXPECT_EQ(panes->numPane()->text(), QString::fromLatin1(c.num));
    EXPECT_EQ(panes->scrollPane()->text(), QString::fromLatin1(c.scroll));
    EXPECT_EQ(panes->capsPane()->width(), capsWidth) << "a pane keeps its width when blank";
  }
}

TEST(MainFrameStatusBar, OtherKeysDoNotReadTheLockState) {
  FrameFixture fixture;
  LockKeyPanes* panes = fixture.frame().lockKeyPanes();
  fixture.lockKeys = {true, true, true};
  QTest::keyRelease(&fixture.frame(), Qt::Key_A);
  // The pane still shows the old state after the release of A. The refresh that follows proves
  // that the new state was there to be read and only the trigger was missing.
  EXPECT_EQ(panes->capsPane()->text(), QString());
  panes->refresh();
  EXPECT_EQ(panes->capsPane()->text(), QStringLiteral("CAP"));
}

}  // namespace
