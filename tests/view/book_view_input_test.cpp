// The keys and the mouse of a read-only text: moving, selecting, copying; nothing changes it.
#include "book_view_fixture.h"

#include "platform/codepage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <string>
#include <ostream>

namespace {

// Three paragraphs that fit the window's width; positions 0..9 "first line", CR LF at 10 and 11,
// 12..17 "second", CR LF at 18 and 19, 20..24 "third".
constexpr const char* kShortText = "first line\r\nsecond\r\nthird";

// One key press. The anchor is the end of the selection that stays and the caret the end that
// moves, so the anchor may be the greater, as in 7, 3. Equal values mean that nothing is selected.
struct KeyCase {
  const char* name;
  int anchor;
  int caret;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int expectedAnchor;
  int expectedCaret;
};

// Googletest finds this by the argument's namespace and prints the case's name in a failure, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class BookViewKeys : public BookViewTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(BookViewKeys, MoveTheCaretAndSelect) {
  const KeyCase& c = GetParam();
  load(kShortText);
  view->setFocus();
  view->setSelection(c.anchor, c.caret);
  QTest::keyClick(view.get(), c.key, c.modifiers);
  // The view gives its selection in text order whichever way it was made, hence the minimum and
  // maximum; the caret then tells which end moved. Anchor 14 and caret 0 read as start 0, end 14,
  // caret 0.
  EXPECT_EQ(view->selectionStart(), std::min(c.expectedAnchor, c.expectedCaret));
  EXPECT_EQ(view->selectionEnd(), std::max(c.expectedAnchor, c.expectedCaret));
  EXPECT_EQ(view->caretPosition(), c.expectedCaret);
}

// Down from 3 keeps column 3 and lands on 12 + 3 = 15. Down from 9 finds only six letters in
// "second" and stops at 18, before the CR LF. Up from 22 is column 2, so 14. With Shift the anchor
// stays: 2, 5 becomes 2, 17. The names become part of the test names, so they must be unique and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookViewKeys,
    testing::Values(KeyCase{"RightSteps", 0, 0, Qt::Key_Right, Qt::NoModifier, 1, 1},
                    KeyCase{"RightStepsOverCrLfAtOnce", 10, 10, Qt::Key_Right, Qt::NoModifier, 12, 12},
                    KeyCase{"LeftStepsOverCrLfAtOnce", 12, 12, Qt::Key_Left, Qt::NoModifier, 10, 10},
                    KeyCase{"LeftStopsAtTheStart", 0, 0, Qt::Key_Left, Qt::NoModifier, 0, 0},
                    KeyCase{"RightStopsAtTheEnd", 25, 25, Qt::Key_Right, Qt::NoModifier, 25, 25},
                    KeyCase{"LeftCollapsesASelectionToItsStart", 3, 7, Qt::Key_Left, Qt::NoModifier, 3, 3},
                    KeyCase{"RightCollapsesASelectionToItsEnd", 7, 3, Qt::Key_Right, Qt::NoModifier, 7, 7},
                    KeyCase{"DownKeepsTheColumn", 3, 3, Qt::Key_Down, Qt::NoModifier, 15, 15},
                    KeyCase{"DownToAShorterLineStopsAtItsEnd", 9, 9, Qt::Key_Down, Qt::NoModifier, 18, 18},
                    KeyCase{"UpKeepsTheColumn", 22, 22, Qt::Key_Up, Qt::NoModifier, 14, 14},
                    KeyCase{"UpOnTheFirstLineStays", 4, 4, Qt::Key_Up, Qt::NoModifier, 4, 4},
                    KeyCase{"HomeGoesToTheLineStart", 15, 15, Qt::Key_Home, Qt::NoModifier, 12, 12},
                    KeyCase{"EndStopsBeforeTheBreak", 13, 13, Qt::Key_End, Qt::NoModifier, 18, 18},
                    KeyCase{"ControlHomeGoesToTheTextStart", 22, 22, Qt::Key_Home, Qt::ControlModifier, 0, 0},
                    KeyCase{"ControlEndGoesToTheTextEnd", 2, 2, Qt::Key_End, Qt::ControlModifier, 25, 25},
                    KeyCase{"ShiftRightSelects", 0, 0, Qt::Key_Right, Qt::ShiftModifier, 0, 1},
                    KeyCase{"ShiftEndSelectsToTheLineEnd", 2, 2, Qt::Key_End, Qt::ShiftModifier, 2, 10},
                    KeyCase{"ShiftDownExtends", 2, 5, Qt::Key_Down, Qt::ShiftModifier, 2, 17},
                    KeyCase{"ShiftControlHomeSelectsToTheStart", 14, 14, Qt::Key_Home,
                            Qt::ShiftModifier | Qt::ControlModifier, 14, 0},
                    KeyCase{"ControlASelectsAll", 4, 4, Qt::Key_A, Qt::ControlModifier, 0, 25}),
    [](const testing::TestParamInfo<KeyCase>& testInfo) { return std::string(testInfo.param.name); });

TEST_F(BookViewTest, EndOfAWrappedLineStaysOnThatLine) {
  // With no space to break at, the text wraps after exactly columns() letters. That position is
  // both the end of the first line and the start of the second.
  load(std::string(static_cast<std::size_t>(columns()), 'a') + std::string(10, 'b'));
  ASSERT_EQ(view->lineCount(), 2);
  view->setFocus();
  view->setSelection(2, 2);
  QTest::keyClick(view.get(), Qt::Key_End);
  EXPECT_EQ(view->caretPosition(), columns());
  QTest::keyClick(view.get(), Qt::Key_Home);
  // The position alone cannot tell the two lines apart. Taken as the start of the second line,
  // Home would leave the caret at columns() and not bring it to 0.
  EXPECT_EQ(view->caretPosition(), 0) << "Home after End goes to the start of the same line";
}

TEST_F(BookViewTest, PageDownAndUpMoveTheTextAndTheCaretByAPage) {
  std::string text;
  for (int line = 0; line < 300; ++line) {
    text += "line " + std::to_string(line) + "\n";
  }
  load(text);
  view->setFocus();
  const int page = view->linesPerPage();
  QTest::keyClick(view.get(), Qt::Key_PageDown);
  EXPECT_EQ(view->firstVisibleLine(), page);
  EXPECT_EQ(view->lineFromChar(view->caretPosition()), page);
  QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(view->firstVisibleLine(), 2 * page);
  EXPECT_EQ(view->selectionStart(), view->lineIndex(page));
  EXPECT_EQ(view->selectionEnd(), view->lineIndex(2 * page));
  QTest::keyClick(view.get(), Qt::Key_PageUp);
  EXPECT_EQ(view->firstVisibleLine(), page);
  EXPECT_FALSE(view->hasSelection());
  QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
  // The top stops where the last page is just full, so no empty space shows below the last line.
  EXPECT_EQ(view->firstVisibleLine(), view->lineCount() - page) << "the caret is kept in view";
}

TEST_F(BookViewTest, TypingAndEditingKeysChangeNothing) {
  const std::string utf8 = "Текст, который нельзя менять.\r\nВторая строка.";
  load(utf8);
  view->setFocus();
  view->setSelection(3, 9);
  TypeText(view.get(), QStringLiteral("abc йцу"));
  for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Space}) {
    QTest::keyClick(view.get(), key);
    // Selects again after each key, so that the next one also meets a selection it could delete or
    // replace, and the shortcuts below start from 3 to 9 as well.
    view->setSelection(3, 9);
  }
  for (const Qt::Key key : {Qt::Key_V, Qt::Key_X, Qt::Key_Z}) {
    QTest::keyClick(view.get(), key, Qt::ControlModifier);
  }
  // The view holds the text in the ANSI code page, so the UTF-8 source is converted before the two
  // are compared.
  EXPECT_EQ(std::string(view->text()), Utf8ToAnsi(utf8));
  EXPECT_EQ(view->selectionStart(), 3);
  EXPECT_EQ(view->selectionEnd(), 9);
}

TEST_F(BookViewTest, CopyPutsTheSelectionOnTheClipboardAsUnicode) {
  load("Мороз и солнце; день чудесный!\r\nЕщё ты дремлешь, друг прелестный");
  QClipboard* clipboard = QGuiApplication::clipboard();
  // A known content, so that a Copy with nothing selected can be seen to leave the clipboard alone
  // even when the command is sent regardless.
  clipboard->setText(QStringLiteral("before"));
  EXPECT_FALSE(view->handlesCommand(CommandId::Copy)) << "nothing selected";
  view->onCommand(CommandId::Copy);
  EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

  // Positions count ANSI bytes, one to a Cyrillic letter: "чудесный!" is 21 to 29, CR LF 30 and
  // 31, "Ещё" 32 to 34. The selected text keeps its CR LF; the clipboard gets a single LF.
  view->setSelection(21, 35);
  EXPECT_EQ(view->selectedText(), QStringLiteral("чудесный!\r\nЕщё"));
  EXPECT_TRUE(view->handlesCommand(CommandId::Copy));
  view->onCommand(CommandId::Copy);
  EXPECT_EQ(clipboard->text(), QStringLiteral("чудесный!\nЕщё")) << "the desktop's line ends";

  view->setFocus();
  // A selection made backwards, with the caret at 0, copies the same eight characters in reading
  // order, this time by the key and not the command.
  view->setSelection(8, 0);
  QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), QStringLiteral("Мороз и "));
}

TEST_F(BookViewTest, MouseClickPlacesTheCaretAndDragSelects) {
  load(kShortText);
  QWidget* area = view->viewport();
  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, cellCentre(1, 2) - QPoint(3, 0));
  EXPECT_EQ(view->caretPosition(), 14);
  EXPECT_FALSE(view->hasSelection());

  // The drag starts at column 1 of the first line, position 1, and ends at column 3 of the third,
  // 20 + 3 = 23.
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 1) - QPoint(3, 0));
  QTest::mouseMove(area, cellCentre(2, 3) - QPoint(3, 0));
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, cellCentre(2, 3) - QPoint(3, 0));
  EXPECT_EQ(view->selectionStart(), 1);
  EXPECT_EQ(view->selectionEnd(), 23);

  // A click with Shift keeps the anchor of the drag at 1 and moves only the caret, so the
  // selection shrinks from 23 to 12.
  QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, cellCentre(1, 0) - QPoint(3, 0));
  EXPECT_EQ(view->selectionStart(), 1);
  EXPECT_EQ(view->selectionEnd(), 12);

  QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(area->width() - 5, cellCentre(0, 0).y()));
  EXPECT_EQ(view->caretPosition(), 10) << "right of a line's end is before its break";
}

TEST_F(BookViewTest, DoubleClickSelectsAWord) {
  load("Жили-были дед да баба");
  // Column 12 is the last letter of "дед", which fills 10 to 12; the space after it is not
  // selected. In the second case the hyphen ends the word, so "были" stays out.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 12));
  EXPECT_EQ(view->selectedText(), QStringLiteral("дед"));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 1));
  EXPECT_EQ(view->selectedText(), QStringLiteral("Жили"));
}

// The colours of the text and of the background as they reach the screen.
TEST_F(BookViewTest, PaintsInTheTextAndBackgroundColours) {
  load("MMMM MMMM");
  const struct {
    QColor ink;
    QColor background;
  } cases[] = {{QColor(0xFF, 0, 0), QColor(0xFF, 0xFF, 0xFF)},
               {QColor(0, 0, 0xFF), QColor(0x99, 0x66, 0x33)},
               {QColor(0, 0xFF, 0), QColor(0, 0, 0)}};
  for (const auto& c : cases) {
    // The large font gives strokes wide enough to hold pixels of the pure ink colour. Smoothed
    // edges are blended with the background and would not match exactly.
    view->ApplyViewFont(monospaceFont(30), c.ink);
    view->setBackgroundColor(c.background);
    EXPECT_EQ(view->backgroundColor(), c.background);
    const QImage image = view->viewport()->grab().toImage();
    const QColor& background = c.background;
    const QColor& ink = c.ink;
    // The bottom right corner lies clear of the letters, so only the background can show there.
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), background);
    bool inkFound = false;
    // Looks through the left half of the first line's height; both loops stop at the first match.
    for (int y = 0; y < view->lineHeight() && !inkFound; ++y) {
      for (int x = 0; x < image.width() / 2 && !inkFound; ++x) {
        inkFound = image.pixelColor(x, y) == ink;
      }
    }
    EXPECT_TRUE(inkFound) << qPrintable(c.ink.name());
  }
}

}  // namespace
