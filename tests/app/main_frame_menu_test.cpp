/*
 * Builds the main window in a FrameFixture and checks its menu bar from both sides: the texts a
 * reader sees and the QAction objects behind them. TextsOf turns a menu into a list of strings
 * that is compared whole, so order, separators, mnemonics and shortcut texts all count. The window
 * popup fills its list when it is about to show, so the tests of that list emit aboutToShow
 * themselves instead of opening the menu. The tests share just the constant table of expected
 * menus; each builds a frame of its own.
 */
#include "frame_fixture.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// The strings are UTF-8 and are decoded before comparing. An ampersand marks the mnemonic letter,
// and the text after a tab is the shortcut shown at the right, so a changed shortcut text fails
// the comparison too.
struct ExpectedPopup {
  const char* title;
  std::vector<const char*> items;  // "-" for a separator
};

// The menu bar as the user sees it, item by item.
const std::vector<ExpectedPopup> kExpectedMenu = {
    {"&Файл", {"Убрать &Инструменты", "Убрать &Состояние", "-", "В&ыход"}},
    {"&Правка",
     {"&Копировать\tCtrl+C", "-", "&Найти...\tCtrl+F", "Найти &Следующие\tF3", "-", "&Перейти к…\tCtrl+G"}},
    {"&Вид", {"&Абзацы", "&Как в файле", "По &ширине", "-", "&Содержание\tCtrl+T", "Авто&прокрутка\tCtrl+R", "-", "К&одировка"}},
    {"&Настройки", {"&Шрифт", "&Подложка", "-", "&Компакт диск", "-", "&Открывать книги, открытые при выходе"}},
    {"По&иск", {"Поиск по &книгам\tCtrl+Shift+F", "-", "&Приостановить индексацию"}},
    {"&Окно", {"&Упорядочить все", "&Разделить", "&Расположить", "-", "&История", "&Список книг"}},
    {"&?", {"&О программе"}},
};

// Keeps the menu's order and gives a separator a place of its own. A submenu appears as its title
// only; its items need a second call on its own menu.
QStringList TextsOf(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  return texts;
}

TEST(MainFrameMenu, PopupsAndItemsCarryTheirExactTexts) {
  FrameFixture fixture;
  const QList<QAction*> popups = fixture.frame().menuBar()->actions();
  // Stops here on a wrong count, since the loop indexes popups by positions of the expected table.
  ASSERT_EQ(popups.size(), static_cast<qsizetype>(kExpectedMenu.size()));
  for (std::size_t i = 0; i < kExpectedMenu.size(); ++i) {
    QAction* popup = popups[static_cast<qsizetype>(i)];
    EXPECT_EQ(popup->text(), QString::fromUtf8(kExpectedMenu[i].title));
    ASSERT_NE(popup->menu(), nullptr);
    QStringList expected;
    for (const char* item : kExpectedMenu[i].items) {
      expected << QString::fromUtf8(item);
    }
    EXPECT_EQ(TextsOf(*popup->menu()), expected) << kExpectedMenu[i].title;
  }
}

TEST(MainFrameMenu, EachItemIsTheActionOfItsCommand) {
  const std::vector<std::pair<const char*, CommandId>> items = {
      {"Убрать &Инструменты", CommandId::ToggleToolBar}, {"Убрать &Состояние", CommandId::ToggleStatusBar},
      {"В&ыход", CommandId::Exit},                        {"&Копировать\tCtrl+C", CommandId::Copy},
      {"&Найти...\tCtrl+F", CommandId::Find},            {"Найти &Следующие\tF3", CommandId::FindNext},
      {"&Шрифт", CommandId::Font},                        {"&Подложка", CommandId::Background},
      {"&Компакт диск", CommandId::CdDrive},              {"&Упорядочить все", CommandId::Cascade},
      {"&Разделить", CommandId::TileHorizontally},        {"&Расположить", CommandId::ArrangeIcons},
      {"&История", CommandId::History},                   {"&Список книг", CommandId::BookList},
      {"&О программе", CommandId::About},
      {"&Открывать книги, открытые при выходе", CommandId::ReopenBooks},
      {"&Абзацы", CommandId::ParagraphLayout},
      {"&Как в файле", CommandId::AsInFileLayout},
      {"&Авто", CommandId::CodePageAuto},
      {"&DOS 866", CommandId::CodePageDos866},
      {"&KOI8-R", CommandId::CodePageKoi8R},
      {"&Windows 1251", CommandId::CodePageWindows1251},
      {"&UTF-8", CommandId::CodePageUtf8},
      {"&Содержание\tCtrl+T", CommandId::Contents},
      {"Авто&прокрутка\tCtrl+R", CommandId::AutoScroll},
      {"&Перейти к…\tCtrl+G", CommandId::GoToPlace},
      {"По &ширине", CommandId::JustifyLines},
  };
  FrameFixture fixture;
  // Keyed by the full text, so a repeated text would leave the last action found. The walk goes
  // one level down, which reaches the code pages inside their submenu.
  std::map<QString, QAction*> byText;
  for (QAction* popup : fixture.frame().menuBar()->actions()) {
    for (QAction* action : popup->menu()->actions()) {
      byText[action->text()] = action;
      if (action->menu() != nullptr) {
        for (QAction* inner : action->menu()->actions()) {
          byText[inner->text()] = inner;
        }
      }
    }
  }
  for (const auto& [text, command] : items) {
    const auto found = byText.find(QString::fromUtf8(text));
    ASSERT_NE(found, byText.end()) << text;
    // Compares pointers: an item with the right text but an action of its own would not follow the
    // command's checked and enabled state.
    EXPECT_EQ(found->second, fixture.frame().commandAction(command)) << text;
  }
}

TEST(MainFrameMenu, TheCodePageSubmenuOffersTheCheckAndTheFourPagesAsOneChoice) {
  FrameFixture fixture;
  // Position 2 is the third popup of the expected table, and the submenu is its last item; a popup
  // put before it or an item put after it breaks this lookup.
  QMenu* view = fixture.frame().menuBar()->actions()[2]->menu();
  ASSERT_NE(view, nullptr);
  QAction* codePages = view->actions().back();
  ASSERT_NE(codePages->menu(), nullptr);
  EXPECT_EQ(TextsOf(*codePages->menu()),
            (QStringList{"&Авто", "&DOS 866", "&KOI8-R", "&Windows 1251", "&UTF-8"}));
  for (QAction* choice : codePages->menu()->actions()) {
    EXPECT_TRUE(choice->isCheckable()) << choice->text().toStdString();
    ASSERT_NE(choice->actionGroup(), nullptr);
    // One shared action group is what makes the five items a single choice.
    EXPECT_EQ(choice->actionGroup(), codePages->menu()->actions().front()->actionGroup());
    EXPECT_FALSE(choice->isEnabled()) << "no book is open";
  }
}

TEST(MainFrameMenu, TheWindowPopupListsTheChildWindowsAfterItsItems) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  QMenu* window = frame.windowMenu();
  // Emitted by hand, as the window list is made at this moment; the menu itself stays closed.
  emit window->aboutToShow();
  // Five items and one separator make the fixed six, so the list, when there is one, starts at
  // index 6.
  EXPECT_EQ(window->actions().size(), 6) << "no children: no list and no separator before it";

  auto* first = frame.CreateNewChild(new TargetChildFrame({}, QStringLiteral("Первая")), WindowIconId::BookView);
  auto* second = frame.CreateNewChild(new TargetChildFrame({}, QStringLiteral("Вторая")), WindowIconId::BookView);
  emit window->aboutToShow();
  QStringList texts = TextsOf(*window);
  ASSERT_EQ(texts.size(), 9);
  EXPECT_EQ(texts.mid(6), (QStringList{"-", "&1 Первая", "&2 Вторая"}));
  EXPECT_FALSE(window->actions()[7]->isChecked());
  EXPECT_TRUE(window->actions()[8]->isChecked()) << "the active child is checked";

  // Choosing an entry activates that window, from minimised too.
  first->showMinimized();
  window->actions()[7]->trigger();
  EXPECT_EQ(frame.activeChild(), first);
  EXPECT_FALSE(first->isMinimized());

  // Shown again, the list follows the windows that are left, without duplicating itself.
  second->close();
  FrameFixture::runDeferredDeletes();
  emit window->aboutToShow();
  texts = TextsOf(*window);
  EXPECT_EQ(texts.mid(6), (QStringList{"-", "&1 Первая"}));
}

TEST(MainFrameMenu, BeyondNineWindowsTheEntriesHaveNoMnemonic) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  for (int i = 1; i <= 10; ++i) {
    frame.CreateNewChild(new TargetChildFrame({}, QStringLiteral("W%1").arg(i)), WindowIconId::BookView);
  }
  emit frame.windowMenu()->aboutToShow();
  const QStringList texts = TextsOf(*frame.windowMenu());
  // Index 6 holds the separator, so window n stands at 6 + n: W1 at 7, W9 at 15, W10 at 16. A
  // mnemonic is one character, so the tenth gets a plain number.
  EXPECT_EQ(texts[7], QStringLiteral("&1 W1"));
  EXPECT_EQ(texts[15], QStringLiteral("&9 W9"));
  EXPECT_EQ(texts[16], QStringLiteral("10 W10"));
}

TEST(MainFrameMenu, F10OpensTheFirstMenuWhereverTheFocusIs) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // Focus needs an active window, and the book list then takes it so that the key starts away from
  // the menu bar.
  QApplication::setActiveWindow(&frame);
  frame.OnBookList();
  frame.bookListFrame()->widget()->setFocus();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QMenuBar* bar = frame.menuBar();
  ASSERT_EQ(bar->activeAction(), nullptr);

  fixture.press(QKeyCombination(Qt::Key_F10));
  QAction* first = bar->actions().first();
  EXPECT_EQ(bar->activeAction(), first);
  ASSERT_NE(first->menu(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([first] { return first->menu()->isVisible(); }, kEventuallyMs)) << "the menu opens";
  EXPECT_EQ(first->text(), QStringLiteral("&Файл"));
  // An open popup would still hold the keyboard and mouse when the fixture goes.
  first->menu()->close();
}

}  // namespace
