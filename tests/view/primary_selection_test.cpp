/*
 * Drives a book view with mouse and key events and checks what text reaches the PRIMARY selection.
 * The fixture loads a two-line book and puts marker texts into both clipboards, so that a copy to
 * the wrong one, or no copy, shows up. The tests then poll PRIMARY until the expected text
 * arrives. The last test calls ClipboardText directly and needs no display.
 */
#include "book_view_fixture.h"
#include "support/eventually.h"

#include "view/primary_selection.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

// Needs a window system with a PRIMARY selection: under the offscreen platform it skips, and the
// suite runs it once more under Xvfb (its own ctest entry).
class PrimarySelectionUnderX : public BookViewTest {
 protected:
  void SetUp() override {
    if (!QGuiApplication::clipboard()->supportsSelection()) {
      GTEST_SKIP() << "no X display with a PRIMARY selection here (" << qPrintable(QGuiApplication::platformName())
                   << "); the suite runs this test under xvfb-run";
    }
    BookViewTest::SetUp();
    load("Мороз и солнце; день чудесный!\nЕщё ты дремлешь, друг прелестный");
    clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
    clipboard()->setText(QStringLiteral("clipboard"), QClipboard::Clipboard);
  }

  static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
  static QString primary() { return clipboard()->text(QClipboard::Selection); }
  static bool primaryBecomes(const QString& text) {
    return QTest::qWaitFor([&] { return primary() == text; }, kEventuallyMs);
  }
};

TEST_F(PrimarySelectionUnderX, AMouseSelectionFillsPrimaryAndLeavesTheClipboard) {
  QWidget* viewport = view->viewport();
  // The drag ends on column 5, the blank after the word, yet the expected text is columns 0 to 4:
  // the cell under the release point stays outside the selection.
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 0));
  QTest::mouseMove(viewport, cellCentre(0, 3));
  QTest::mouseMove(viewport, cellCentre(0, 5));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 5));
  EXPECT_TRUE(primaryBecomes(QStringLiteral("Мороз"))) << qPrintable(primary());
  EXPECT_EQ(clipboard()->text(QClipboard::Clipboard), QStringLiteral("clipboard"));
}

TEST_F(PrimarySelectionUnderX, KeysSelectAllAndAClickWithoutASelectionKeepsPrimary) {
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_TRUE(primaryBecomes(QStringLiteral("Мороз и солнце; день чудесный!"))) << qPrintable(primary());
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(primaryBecomes(QString::fromUtf8("Мороз и солнце; день чудесный!\nЕщё ты дремлешь, друг прелестный")))
      << qPrintable(primary());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 2));
  // A fixed wait, because PRIMARY should not change here and polling for the old text would
  // succeed at once.
  QTest::qWait(50);
  EXPECT_FALSE(view->hasSelection());
  EXPECT_EQ(primary(), QString::fromUtf8("Мороз и солнце; день чудесный!\nЕщё ты дремлешь, друг прелестный"));
}

TEST_F(PrimarySelectionUnderX, DosLineEndsReachPrimaryAsLineFeeds) {
  load("Мороз и солнце;\r\nдень чудесный!\rЕщё ты");
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(primaryBecomes(QString::fromUtf8("Мороз и солнце;\nдень чудесный!\nЕщё ты"))) << qPrintable(primary());
}

// CR LF counts as one line end and a lone CR as one too, so "a\r\r\nb" gives two line feeds.
TEST(ClipboardText, LinesEndInLineFeeds) {
  const struct {
    const char* book;
    const char* copied;
  } cases[] = {
      {"a\r\nb", "a\nb"},       {"a\rb", "a\nb"},   {"a\nb", "a\nb"},         {"a\r\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},    {"\r\n", "\n"},    {"без концов", "без концов"}, {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipboardText(QString::fromUtf8(c.book)), QString::fromUtf8(c.copied)) << c.book;
  }
}

}  // namespace
