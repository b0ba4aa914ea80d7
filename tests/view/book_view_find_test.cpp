// Find and Find next in a book view, driven through the find dialog as a user would.
#include "book_view_fixture.h"

#include "platform/codepage.h"
#include "reading/decoded_book.h"
#include "view/find_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <string>
#include <ostream>

namespace {

// Positions: "Кот" 0, "котёнок" 4, "кот" 12, "КОТ" 25, "кот" 29.
constexpr const char* kText = "Кот котёнок кот и кошка, КОТ кот";

// Drives the view's own find dialog through its widgets. The helpers hold no state, so what one
// search leaves in the dialog carries over to the next.
class BookViewFind : public BookViewTest {
 protected:
  CFindDialog* openDialog() {
    view->find();
    CFindDialog* dialog = view->findDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  // Finds a widget by its type and Qt object name, at whatever depth it lies in the dialog. The
  // names passed here have to stay the same as those the dialog sets.
  template <typename Widget>
  static Widget* child(CFindDialog* dialog, const char* name) {
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Fills the dialog and presses Find Next.
  static void search(CFindDialog* dialog, const QString& what, bool matchCase, bool wholeWord, bool down) {
    QLineEdit* edit = child<QLineEdit>(dialog, "findWhat");
    // The field may already hold the selected text or the last search, and typed characters would
    // be added to it.
    edit->clear();
    TypeText(edit, what);
    // A click toggles the box, so it is clicked just when its state differs from the wanted one.
    if (child<QCheckBox>(dialog, "matchCase")->isChecked() != matchCase) {
      QTest::mouseClick(child<QCheckBox>(dialog, "matchCase"), Qt::LeftButton);
    }
    if (child<QCheckBox>(dialog, "wholeWord")->isChecked() != wholeWord) {
      QTest::mouseClick(child<QCheckBox>(dialog, "wholeWord"), Qt::LeftButton);
    }
    child<QRadioButton>(dialog, down ? "down" : "up")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(dialog, "findNext"), Qt::LeftButton);
  }
};

struct FindCase {
  const char* name;
  const char* what;
  bool matchCase;
  bool wholeWord;
  bool down;
  // The selection to search from. An anchor greater than the caret, as in 15 and 4, is a selection
  // made upwards.
  int fromAnchor;
  int fromCaret;
  int start;  // the selection afterwards
  int end;
};

// gtest finds this by argument-dependent lookup and prints the name instead of the raw bytes, so
// it has to stay in the namespace of FindCase.
void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

class BookViewFindCases : public BookViewFind, public testing::WithParamInterface<FindCase> {};

// The expected positions count characters, not bytes. The word at 12 begins at byte 12 in the
// three single-byte pages but at byte 22 in UTF-8, where a Cyrillic letter takes two, and the view
// has to report 12 for both.
TEST_P(BookViewFindCases, SelectsWhatItFindsOrKeepsTheSelectionInEveryCodePage) {
  const FindCase& c = GetParam();
  for (const TextCodePage page : {TextCodePage::Windows1251, TextCodePage::Dos866, TextCodePage::Koi8R, TextCodePage::Utf8}) {
    SCOPED_TRACE(CodePageName(page));
    const DecodedBook book = DecodeBook(std::make_shared<const std::string>(FromUtf8(kText, page)), page);
    view->setCharacters(book.characters);
    view->setText(book.text);
    view->setSelection(c.fromAnchor, c.fromCaret);
    search(openDialog(), QString::fromUtf8(c.what), c.matchCase, c.wholeWord, c.down);
    EXPECT_EQ(view->selectionStart(), c.start);
    EXPECT_EQ(view->selectionEnd(), c.end);
    EXPECT_EQ(view->selectedText(), QString::fromUtf8(kText).mid(c.start, c.end - c.start));
  }
}

// A downward search begins at the end of the selection and an upward one at its start. From 4 to
// 15 the match at 12 is passed over and 25 comes next; upwards from 25 to 28 the nearest is at 12.
// A bare caret at 0 still finds the match that begins at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookViewFindCases,
    testing::Values(FindCase{"DownIgnoringCase", "кот", false, false, true, 0, 0, 0, 3},
                    FindCase{"DownMatchingCase", "кот", true, false, true, 0, 0, 4, 7},
                    FindCase{"DownWholeWord", "кот", true, true, true, 0, 0, 12, 15},
                    FindCase{"DownFromAFoundTextFindsTheNext", "кот", false, false, true, 0, 3, 4, 7},
                    FindCase{"DownFromASelectionOfSeveralMatchesStartsAfterItsEnd", "кот", false, false, true, 4, 15, 25, 28},
                    FindCase{"DownFromASelectionMadeUpwardsStartsAfterItsEnd", "кот", false, false, true, 15, 4, 25, 28},
                    FindCase{"DownFromTheCaret", "кот", false, true, true, 13, 13, 25, 28},
                    FindCase{"UpFromTheCaret", "кот", false, false, false, 24, 24, 12, 15},
                    FindCase{"UpWholeWordMatchingCase", "Кот", true, true, false, 29, 32, 0, 3},
                    FindCase{"UpFromAFoundTextFindsTheOneBefore", "кот", false, true, false, 25, 28, 12, 15},
                    FindCase{"NotFoundKeepsTheSelection", "собака", false, false, true, 5, 9, 5, 9},
                    FindCase{"DownDoesNotWrapToTheStart", "кошка", false, false, true, 20, 20, 20, 20},
                    FindCase{"UpDoesNotWrapToTheEnd", "кошка", false, false, false, 5, 5, 5, 5},
                    FindCase{"CharacterOutsideTheCodePageIsNotFound", "кот\u4e00", false, false, true, 2, 2, 2, 2}),
    [](const testing::TestParamInfo<FindCase>& testInfo) { return std::string(testInfo.param.name); });

TEST_F(BookViewFind, DialogIsModelessAndStartsFromTheSelectionOrTheLastSearch) {
  load(kText);
  view->setSelection(4, 11);
  CFindDialog* dialog = openDialog();
  EXPECT_FALSE(dialog->isModal());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->findText(), QStringLiteral("котёнок"));
  // Nothing is found here, as "кошка" stands at 18 and the search goes up from 4. It is remembered
  // all the same, options and direction included, which the second opening checks.
  search(dialog, QStringLiteral("кошка"), true, false, false);
  EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open after a find";
  QTest::mouseClick(child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());

  view->setSelection(0, 0);
  CFindDialog* again = openDialog();
  EXPECT_EQ(again->findText(), QStringLiteral("кошка"));
  EXPECT_TRUE(again->matchCase());
  EXPECT_FALSE(again->wholeWord());
  EXPECT_FALSE(again->searchDown());
}

// Whole-word matches of "кот" in either case lie at 0, 12, 25 and 29; the one at 4 is part of
// "котёнок". The test steps through them by the command, by F3 and by a direct call, which have to
// repeat the same search.
TEST_F(BookViewFind, FindNextRepeatsTheLastSearchAfterTheDialogClosed) {
  load(kText);
  search(openDialog(), QStringLiteral("кот"), false, true, true);
  ASSERT_EQ(view->selectionStart(), 0);
  view->findDialog()->close();
  ASSERT_TRUE(view->handlesCommand(CommandId::FindNext));
  view->onCommand(CommandId::FindNext);
  EXPECT_EQ(view->selectionStart(), 12);
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_F3);
  EXPECT_EQ(view->selectionStart(), 25);
  view->findNext();
  EXPECT_EQ(view->selectionStart(), 29);
  view->findNext();
  EXPECT_EQ(view->selectionStart(), 29) << "no further match; the selection stays";
  EXPECT_EQ(view->selectionEnd(), 32);
}

// The last search is shared among views: the second one has opened no dialog and is not even
// shown.
TEST_F(BookViewFind, FindNextInAnotherViewRepeatsTheSameSearch) {
  load(kText);
  search(openDialog(), QStringLiteral("кошка"), false, false, true);
  CBookView other;
  other.setText(ansiText("мышка, кошка"));
  other.findNext();
  EXPECT_EQ(other.selectedText(), QStringLiteral("кошка"));
}

// Relies on SetUp clearing the last search, since one left over from an earlier test would make
// Find Next available and fill the dialog's field.
TEST_F(BookViewFind, CommandsNeedATextAndFindNextALastSearch) {
  EXPECT_FALSE(view->handlesCommand(CommandId::Find)) << "empty view";
  load(kText);
  EXPECT_TRUE(view->handlesCommand(CommandId::Find));
  EXPECT_FALSE(view->handlesCommand(CommandId::FindNext));
  view->onCommand(CommandId::Find);
  ASSERT_NE(view->findDialog(), nullptr);
  EXPECT_TRUE(view->findDialog()->isVisible());
  EXPECT_FALSE(child<QPushButton>(view->findDialog(), "findNext")->isEnabled()) << "nothing to find yet";
}

TEST_F(BookViewFind, FoundTextIsScrolledIntoView) {
  std::string text;
  for (int line = 0; line < 500; ++line) {
    text += line == 420 ? "иголка в стоге\n" : "сено\n";
  }
  load(text);
  for (const bool down : {true, false}) {
    view->ScrollToLine(down ? 0 : 480);
    TextSearch search;
    // This goes past the dialog, so the text to find has to be converted here to the code page
    // that load() gives the view.
    search.what = Utf8ToAnsi("иголка");
    search.down = down;
    ASSERT_TRUE(view->findText(search));
    const int line = view->lineFromChar(view->selectionStart());
    EXPECT_EQ(line, 420);
    EXPECT_LE(view->firstVisibleLine(), line);
    // The last line of the page is firstVisibleLine() + linesPerPage() - 1, hence the strict
    // comparison.
    EXPECT_LT(line, view->firstVisibleLine() + view->linesPerPage());
  }
}

TEST_F(BookViewFind, EveryOpeningGivesTheFieldTheFocusWithItsTextSelected) {
  load(kText);
  CFindDialog* dialog = openDialog();
  // QApplication::focusWidget() reports a widget of the active window, so the dialog has to be
  // active before the focus can be checked.
  QApplication::setActiveWindow(dialog);
  QLineEdit* field = child<QLineEdit>(dialog, "findWhat");
  TypeText(field, QStringLiteral("котёнок"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(view->selectionStart(), 4);
  QPushButton* cancel = child<QPushButton>(dialog, "cancel");
  cancel->setFocus();  // as a click on it leaves it
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_FALSE(dialog->isVisible());

  view->setSelection(0, 0);
  ASSERT_EQ(openDialog(), dialog);
  QApplication::setActiveWindow(dialog);
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->selectedText(), QStringLiteral("котёнок"));
  // Typing replaces the selected text. Without the selection the field would hold both words run
  // together, and the search for "кошка" would fail.
  TypeText(QApplication::focusWidget(), QStringLiteral("кошка"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible()) << "Enter finds, it does not cancel";
  EXPECT_EQ(view->selectedText(), QStringLiteral("кошка"));

  // Ctrl+F while the dialog is open, the focus on one of its boxes: back to the field.
  child<QCheckBox>(dialog, "wholeWord")->setFocus();
  view->setSelection(0, 0);
  openDialog();
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->selectedText(), QStringLiteral("кошка"));
}

TEST_F(BookViewFind, TheDialogMovesOffWhatItFound) {
  std::string text;
  for (int line = 0; line < 60; ++line) {
    text += line == 8 || line == 40 ? "кащеев\n" : "сено\n";
  }
  load(text);
  // Near the bottom of the screen: the dialog goes below the first match and above the second.
  const QRect screen = view->screen()->availableGeometry();
  // The view ends about 20 pixels above the bottom of the screen, so a match far down the view
  // leaves the dialog too little room below it.
  view->move(screen.left() + 100, screen.bottom() - view->frameGeometry().height() - 20);
  CFindDialog* dialog = openDialog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  for (const int line : {8, 40}) {
    // The dialog over the line that the search will show.
    view->setSelection(view->lineIndex(line - 1), view->lineIndex(line - 1));
    view->ScrollToLine(line == 8 ? 0 : line - 15);
    const int shownRow = line - view->firstVisibleLine();
    const QPoint spot = view->viewport()->mapToGlobal(QPoint(20, shownRow * view->lineHeight()));
    // Puts the dialog's middle at the height of the line, so that it covers the line's start and
    // has something to move away from.
    dialog->move(spot.x() - 40, spot.y() - dialog->frameGeometry().height() / 2);
    ASSERT_TRUE(dialog->frameGeometry().contains(spot));
    search(dialog, QStringLiteral("кащеев"), false, false, true);
    ASSERT_EQ(view->lineFromChar(view->selectionStart()), line);
    const int row = line - view->firstVisibleLine();
    const QRect match(view->viewport()->mapToGlobal(QPoint(0, row * view->lineHeight())),
                      QSize(view->viewport()->width(), view->lineHeight()));
    EXPECT_FALSE(dialog->frameGeometry().intersects(match)) << "line " << line;
    EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << "line " << line;
    EXPECT_EQ(dialog->frameGeometry().left(), spot.x() - 40) << "it moves only up or down";
    EXPECT_EQ(dialog->frameGeometry().top() > match.top(), line == 8) << "below where there is room, else above";
  }
  // A dialog clear of the match stays where it is.
  const QPoint away = view->mapToGlobal(QPoint(0, 0)) - QPoint(0, dialog->frameGeometry().height() + 10);
  dialog->move(away);
  view->setSelection(0, 0);
  search(dialog, QStringLiteral("кащеев"), false, false, true);
  EXPECT_EQ(dialog->frameGeometry().topLeft(), away);
}

// A found text already seen whole leaves the page where it is; any other comes a third of the
// way down, below the lines that lead to it, as far as the ends of the text allow.
TEST_F(BookViewFind, AFoundTextSeenWholeStaysAndOneOutOfSightComesAThirdDown) {
  // Each line's own mark, none a part of another.
  const auto mark = [](int line) { return "метка" + std::to_string(1000 + line); };
  std::string text;
  for (int line = 0; line < 200; ++line) {
    text += "строка " + mark(line) + " конец\r\n";
  }
  load(text);
  const int page = view->linesPerPage();
  const int third = page / 3;
  ASSERT_GT(third, 2);
  const int last = view->lineCount() - page;
  const struct {
    const char* name;
    int from;  // the first visible line before the search
    int target;
    bool down;
    int first;  // after it
  } cases[] = {
      {"OnThePage", 0, 5, true, 0},
      {"OnThePagesLastWholeLine", 50, 50 + page - 1, true, 50},
      {"JustBelowThePage", 50, 50 + page, true, 50 + page - third},
      {"FarBelow", 0, 120, true, 120 - third},
      {"JustAboveThePage", 50, 49, false, 49 - third},
      {"FarAbove", 150, 20, false, 20 - third},
      {"NearTheStart", 100, 1, false, 0},
      {"NearTheEnd", 0, 198, true, last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->ScrollToLine(c.from);
    ASSERT_EQ(view->firstVisibleLine(), c.from);
    // Adding 1000 gives the marks four digits each. With bare numbers "метка5" would also be found
    // in "метка50".
    const std::string word = Utf8ToAnsi(mark(c.target));
    ASSERT_TRUE(view->findText(TextSearch{word, false, false, c.down}));
    EXPECT_EQ(view->lineFromChar(view->selectionStart()), c.target);
    // Code page 1251 has one byte per character, so the size in bytes is also the length of the
    // selection.
    EXPECT_EQ(view->selectionEnd() - view->selectionStart(), static_cast<int>(word.size()));
    EXPECT_EQ(view->firstVisibleLine(), c.first);
  }
}

// A found text of more lines than the window holds less of the lines before it, so that it is seen
// whole while it fits.
TEST_F(BookViewFind, AFoundTextOfManyLinesKeepsToTheWindow) {
  std::string text;
  for (int line = 0; line < 200; ++line) {
    text += "строка " + std::to_string(line) + "\r\n";
  }
  load(text);
  const int page = view->linesPerPage();
  const int lines = page - 2;
  view->showFound(view->lineIndex(100), view->lineIndex(100 + lines) - 2);
  EXPECT_EQ(view->firstVisibleLine(), 98);
  // This one runs over more lines than a page holds, so no line before it is kept in sight.
  view->showFound(view->lineIndex(20), view->lineIndex(20 + page + 5));
  EXPECT_EQ(view->firstVisibleLine(), 20) << "its start at the top when it cannot be seen whole";
  EXPECT_EQ(view->selectionStart(), view->lineIndex(20));
  EXPECT_EQ(view->selectionEnd(), view->lineIndex(20 + page + 5));
}

}  // namespace
