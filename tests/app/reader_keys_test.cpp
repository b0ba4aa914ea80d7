#include "ui_base/log_font.h"
#include "app/main_frame.h"
#include "app/open_book_list.h"
#include "app/reader_keys.h"
#include "catalogue/book_record.h"
#include "frame_fixture.h"
#include "support/eventually.h"
#include "view/book_place.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the views posted to themselves, and nothing of the platform's: the window stays active.
void DeliverNotices() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// "line 0" to "line <count - 1>", one a line.
std::string NumberedLines(int count) {
  std::string text;
  for (int n = 0; n < count; ++n) {
    text += "line " + std::to_string(n) + (n + 1 < count ? "\n" : "");
  }
  return text;
}

TEST(SteppedTextHeight, StepsAlongTheLadderAndHoldsAtItsEnds) {
  struct Case {
    int height;
    TextSizeStep step;
    int expected;
  };
  using S = TextSizeStep;
  const Case cases[] = {
      {16, S::Larger, 18},  {16, S::Smaller, 14}, {15, S::Larger, 16},  {15, S::Smaller, 14},
      {13, S::Larger, 14},  {13, S::Smaller, 12}, {128, S::Larger, 128}, {300, S::Larger, 300},
      {6, S::Smaller, 6},   {3, S::Smaller, 3},   {40, S::Default, 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SteppedTextHeight(c.height, c.step), c.expected) << c.height << " step " << static_cast<int>(c.step);
  }
}

// A main frame with two open books, as the open operation leaves them.
class ReaderKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    m_record.recordIndex = 0;
    frame().OnBookList();
    for (int i = 0; i < 2; ++i) {
      auto* book = new CBookViewFrame();
      frame().CreateNewChild(book, WindowIconId::BookView);
      book->view()->setText(std::make_shared<const std::string>(std::string(2000, 'x')));
      frame().openBookList().push_back(OpenBookEntry{book, &m_record});
      QObject::connect(book, &CBookViewFrame::closing, &frame(), &CMainFrame::OnBookViewClosed);
      InstallTextSizeWheel(*book->view(), frame());
      m_books.push_back(book);
    }
    m_books.back()->setFocus();
  }

  CMainFrame& frame() { return m_fixture.frame(); }

  std::vector<std::uint8_t> storedFont() {
    return m_fixture.settings.readBinary("Font", "ViewFont").value_or(std::vector<std::uint8_t>());
  }

  // The stored record as the default with that height, and every book in the font it gives.
  void expectEveryBookAt(std::int32_t height, const char* after) {
    LOGFONT expected = DefaultViewFont();
    expected.lfHeight = height;
    const auto serialized = SerializeLogFont(expected);
    EXPECT_EQ(storedFont(), std::vector<std::uint8_t>(serialized.begin(), serialized.end())) << after;
    EXPECT_EQ(frame().viewSettings().viewFontHeight(), height) << after;
    const double points = FontFromLogFont(expected, ScreenDotsPerInch()).pointSizeF();
    EXPECT_EQ(frame().viewSettings().viewFont.pointSizeF(), points) << after;
    for (CBookViewFrame* book : m_books) {
      EXPECT_EQ(book->view()->textFont().pointSizeF(), points) << after;
    }
  }

  FrameFixture m_fixture;
  BookRecord m_record;
  std::vector<CBookViewFrame*> m_books;
};

TEST_F(ReaderKeys, TheTextSizeKeysChangeEveryBookAndStoreTheFontAsTheFontCommandDoes) {
  struct Case {
    QKeyCombination key;
    std::int32_t height;
  };
  const Case cases[] = {
      {Qt::CTRL | Qt::Key_Plus, 18},
      {Qt::CTRL | Qt::Key_Plus, 20},
      {Qt::CTRL | Qt::Key_Minus, 18},
      {Qt::CTRL | Qt::Key_0, 16},
      {Qt::CTRL | Qt::Key_Equal, 18},
      {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus), 16},
      {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus), 18},
      {Qt::CTRL | Qt::Key_Minus, 16},
      {Qt::CTRL | Qt::Key_Minus, 14},
  };
  for (const Case& c : cases) {
    const QString name = QKeySequence(c.key).toString();
    m_fixture.press(c.key);
    expectEveryBookAt(c.height, qPrintable(name));
  }
  // The colour goes with the font, as with the Font command.
  EXPECT_EQ(m_fixture.settings.readInt("Font", "ViewFontColor", -1), 0);
}

// The books show a new size or justification before it is stored: the store's file is replaced
// and synced, and the reader would wait for that to see the text change.
TEST_F(ReaderKeys, TheTextSizeKeysAndTheJustificationPaintTheBooksBeforeTheChoiceIsStored) {
  // How many changes the store had when each book's text was painted.
  struct PaintWatch : QObject {
    const MemorySettingsStore* store = nullptr;
    std::vector<int> changesAtPaint;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        changesAtPaint.push_back(store->changeCount());
      }
      return false;
    }
  };
  // Only a window on the screen is painted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  std::vector<std::unique_ptr<PaintWatch>> watches;
  for (CBookViewFrame* book : m_books) {
    auto watch = std::make_unique<PaintWatch>();
    watch->store = &m_fixture.settings;
    book->view()->viewport()->installEventFilter(watch.get());
    watches.push_back(std::move(watch));
  }
  const struct {
    const char* change;
    std::function<void()> make;
  } changes[] = {
      {"Ctrl+plus",
       [&] {
         m_fixture.press(Qt::CTRL | Qt::Key_Plus);
         expectEveryBookAt(18, "Ctrl+plus");
       }},
      {"justified lines", [&] { frame().commandAction(CommandId::JustifyLines)->trigger(); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    m_fixture.settings.clearWriteLog();
    for (const auto& watch : watches) {
      watch->changesAtPaint.clear();
    }
    const int before = m_fixture.settings.changeCount();
    change.make();
    EXPECT_EQ(m_fixture.settings.changeCount(), before + 1);
    for (const auto& watch : watches) {
      ASSERT_FALSE(watch->changesAtPaint.empty()) << "the book was not painted while the change was made";
      EXPECT_EQ(watch->changesAtPaint.front(), before) << "painted only after the choice was stored";
    }
  }
}

// Ctrl+0 goes back to the size of the font dialog's choice, in this run and the next.
TEST_F(ReaderKeys, CtrlZeroReturnsToTheSizeChosenInTheFontDialog) {
  m_fixture.press(Qt::CTRL | Qt::Key_Plus);
  LOGFONT chosen = DefaultViewFont();
  chosen.lfHeight = 24;
  const QFont chosenFont = FontFromLogFont(chosen, ScreenDotsPerInch());
  m_fixture.dialogs->fontAnswers.push_back(CommonDialogs::FontChoice{chosenFont, QColor(Qt::black)});
  frame().onViewFont();
  const std::vector<std::uint8_t> stored = storedFont();
  const auto expectChosen = [&](const char* after) {
    EXPECT_EQ(frame().viewSettings().viewFontHeight(), 24) << after;
    EXPECT_EQ(storedFont(), stored) << after;
    for (CBookViewFrame* book : m_books) {
      EXPECT_EQ(book->view()->textFont().pointSizeF(), chosenFont.pointSizeF()) << after;
    }
  };
  expectChosen("chosen in the dialog");
  m_fixture.press(Qt::CTRL | Qt::Key_Plus);
  m_fixture.press(Qt::CTRL | Qt::Key_Plus);
  EXPECT_EQ(frame().viewSettings().viewFontHeight(), 28);
  m_fixture.press(Qt::CTRL | Qt::Key_0);
  expectChosen("Ctrl+0");

  m_fixture.press(Qt::CTRL | Qt::Key_Minus);
  ViewSettings nextRun;
  nextRun.load(m_fixture.settings, DriveTable());
  EXPECT_EQ(nextRun.viewFontHeight(), 22);
  EXPECT_TRUE(nextRun.setChosenViewFontHeight());
  EXPECT_EQ(nextRun.viewFontHeight(), 24) << "the choice is stored with the font";
}

// The status bar tells where the reader is in the active book; Ctrl+G goes to a share or a line.
TEST_F(ReaderKeys, TheStatusBarShowsThePlaceAndCtrlGGoesToAShareOrALine) {
  const std::string text = NumberedLines(400);
  CBookView& view = *m_books.back()->view();
  view.setText(std::make_shared<const std::string>(text));
  DeliverNotices();
  EXPECT_EQ(frame().placePane()->text(), QStringLiteral("0%, строка 1 из 400"));

  // The key is the menu item's, which shows it.
  QAction* goTo = frame().commandAction(CommandId::GoToPlace);
  EXPECT_TRUE(goTo->isEnabled());
  EXPECT_EQ(goTo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  EXPECT_TRUE(goTo->text().endsWith(QStringLiteral("\tCtrl+G")));
  m_fixture.dialogs->textAnswers.push_back(QStringLiteral("200"));
  m_fixture.press(Qt::CTRL | Qt::Key_G);
  EXPECT_EQ(view.firstVisibleLine(), 199);
  EXPECT_TRUE(frame().placePane()->text().endsWith(QStringLiteral("строка 200 из 400")))
      << qPrintable(frame().placePane()->text());

  m_fixture.dialogs->textAnswers.push_back(QStringLiteral("10%"));
  m_fixture.press(Qt::CTRL | Qt::Key_G);
  EXPECT_EQ(view.firstVisibleChar(), view.lineIndex(view.lineFromChar(static_cast<int>(text.size() / 10))));
  EXPECT_TRUE(frame().placePane()->text().startsWith(QStringLiteral("10%"))) << qPrintable(frame().placePane()->text());

  // Nonsense is answered with what the dialog takes, and the reader may correct it; Cancel
  // leaves the place as it is.
  const int before = view.firstVisibleLine();
  const QString takes = QString::fromUtf8(CMainFrame::kGoToTakes.data(), static_cast<qsizetype>(CMainFrame::kGoToTakes.size()));
  for (const char* nonsense : {"abc", "", "101%", "0", "-5", "12abc"}) {
    m_fixture.dialogs->textAnswers.push_back(QString::fromUtf8(nonsense));
  }
  m_fixture.press(Qt::CTRL | Qt::Key_G);
  EXPECT_EQ(m_fixture.dialogs->textProblems, std::vector<QString>(6, takes));
  m_fixture.press(Qt::CTRL | Qt::Key_G);
  EXPECT_EQ(view.firstVisibleLine(), before);
  m_fixture.dialogs->textProblems.clear();
  m_fixture.dialogs->textAnswers.push_back(QStringLiteral("abc"));
  m_fixture.dialogs->textAnswers.push_back(QStringLiteral("300"));
  m_fixture.press(Qt::CTRL | Qt::Key_G);
  EXPECT_EQ(m_fixture.dialogs->textProblems, std::vector<QString>{takes});
  EXPECT_EQ(view.firstVisibleLine(), 299) << "the corrected line";

  // No book active: no place, and nowhere to go.
  frame().mdiArea()->setActiveSubWindow(frame().bookListFrame());
  EXPECT_TRUE(frame().placePane()->text().isEmpty());
  EXPECT_FALSE(goTo->isEnabled());
}

// The pane follows the book as it moves and as its lines are counted, told by the book itself
// before the next event: no clock reads it.
TEST_F(ReaderKeys, ThePlacePaneFollowsTheBookAtOnce) {
  const std::string text = NumberedLines(400);
  CBookView& view = *m_books.back()->view();
  view.setText(std::make_shared<const std::string>(text));
  DeliverNotices();
  ASSERT_EQ(frame().placePane()->text(), QStringLiteral("0%, строка 1 из 400"));
  view.lineScroll(100);
  DeliverNotices();
  EXPECT_EQ(frame().placePane()->text(), PlaceText(PlaceIn(view)));
  EXPECT_TRUE(frame().placePane()->text().endsWith(QStringLiteral("строка 101 из 400"))) << qPrintable(frame().placePane()->text());
  view.verticalScrollBar()->setValue(200);  // as a drag of the bar
  DeliverNotices();
  EXPECT_TRUE(frame().placePane()->text().endsWith(QStringLiteral("строка 201 из 400"))) << qPrintable(frame().placePane()->text());
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  DeliverNotices();
  EXPECT_EQ(frame().placePane()->text(), QStringLiteral("0%, строка 1 из 400"));

  // Another book's moves leave the pane to the active one.
  CBookView& other = *m_books.front()->view();
  other.setText(std::make_shared<const std::string>(text));
  other.lineScroll(300);
  DeliverNotices();
  EXPECT_EQ(frame().placePane()->text(), QStringLiteral("0%, строка 1 из 400"));

  // A text whose lines are counted on other threads: the share at once, the line once they are.
  std::string large;
  while (large.size() < CBookView::kBackgroundLayoutFrom * 2) {
    large += "A line of a long text, counted on other threads.\n";
  }
  view.setText(std::make_shared<const std::string>(large));
  DeliverNotices();
  if (!view.lineTableComplete()) {
    EXPECT_EQ(frame().placePane()->text(), QStringLiteral("0%"));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.lineTableComplete(); }, kEventuallyMs));
  DeliverNotices();
  EXPECT_EQ(frame().placePane()->text(), QStringLiteral("0%, строка 1 из %1").arg(view.lineCount()));
}

TEST_F(ReaderKeys, TheKeysWorkWhicheverChildIsActive) {
  frame().mdiArea()->setActiveSubWindow(frame().bookListFrame());
  m_fixture.press(Qt::CTRL | Qt::Key_Plus);
  expectEveryBookAt(18, "with the book list active");
}

TEST_F(ReaderKeys, CtrlAndTheWheelOverABookStepTheSizeOncePerNotch) {
  QWidget* viewport = m_books.front()->view()->viewport();
  const auto wheel = [viewport](int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(120, Qt::ControlModifier);
  expectEveryBookAt(18, "one notch up");
  wheel(60, Qt::ControlModifier);
  expectEveryBookAt(18, "half a notch");
  wheel(60, Qt::ControlModifier);
  expectEveryBookAt(20, "the other half");
  wheel(-240, Qt::ControlModifier);
  expectEveryBookAt(16, "two notches down");
  const std::vector<std::uint8_t> before = storedFont();
  wheel(-120, Qt::NoModifier);
  EXPECT_EQ(frame().viewSettings().viewFontHeight(), 16) << "without Ctrl the wheel scrolls";
  EXPECT_EQ(storedFont(), before);
}

TEST_F(ReaderKeys, CtrlF4ClosesTheActiveChildButNeverTheBookList) {
  // The children's system menus hold no close key of their own that would make the key ambiguous.
  for (QMdiSubWindow* child : frame().mdiArea()->subWindowList()) {
    int closeItems = 0;
    for (const QAction* action : child->systemMenu()->actions()) {
      EXPECT_FALSE(action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4))) << qPrintable(action->text());
      for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close)) {
        EXPECT_FALSE(action->shortcuts().contains(key)) << qPrintable(action->text());
      }
      closeItems += action->text().endsWith(QStringLiteral("\tCtrl+F4")) ? 1 : 0;
    }
    EXPECT_EQ(closeItems, 1) << "the Close item shows the key";
  }
  ASSERT_EQ(frame().activeChild(), m_books.back());
  m_fixture.press(Qt::CTRL | Qt::Key_F4);
  FrameFixture::runDeferredDeletes();
  EXPECT_EQ(frame().mdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(frame().openBookList().size(), 1u) << "the closed book reported itself";

  frame().mdiArea()->setActiveSubWindow(frame().bookListFrame());
  frame().bookListFrame()->setFocus();
  m_fixture.press(Qt::CTRL | Qt::Key_F4);
  FrameFixture::runDeferredDeletes();
  EXPECT_NE(frame().bookListFrame(), nullptr);
  EXPECT_TRUE(frame().bookListFrame()->isVisible());
  EXPECT_EQ(frame().mdiArea()->subWindowList().size(), 2);
}

TEST_F(ReaderKeys, F11SwitchesToFullScreenAndBack) {
  frame().showMaximized();
  m_fixture.press(QKeyCombination(Qt::Key_F11));
  EXPECT_TRUE(frame().isFullScreen());
  m_fixture.press(QKeyCombination(Qt::Key_F11));
  EXPECT_FALSE(frame().isFullScreen());
  EXPECT_TRUE(frame().isMaximized()) << "back to the state it had";
}

}  // namespace

namespace {

// The platform decides which keys the child windows' own Close item claims (Ctrl+W on X11):
// the same keys once more on a real X server.
class ReaderKeysUnderX : public ReaderKeys {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "not on X11; the suite runs this test under xvfb-run";
    }
    ReaderKeys::SetUp();
  }
};

TEST_F(ReaderKeysUnderX, CtrlF4ClosesTheActiveBookAndTheTextSizeKeysWork) {
  ASSERT_EQ(frame().activeChild(), m_books.back());
  m_fixture.press(Qt::CTRL | Qt::Key_F4);
  FrameFixture::runDeferredDeletes();
  EXPECT_EQ(frame().openBookList().size(), 1u);
  m_books.pop_back();  // gone with its window
  m_fixture.press(Qt::CTRL | Qt::Key_Plus);
  expectEveryBookAt(18, "Ctrl++ under X");
}

}  // namespace

