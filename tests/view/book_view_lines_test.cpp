// Display lines of the book view: wrapping at the window width, scrolling by lines, the caret
// after a scroll, and the font and width changes that keep the reading position.
#include "book_view_fixture.h"

#include "platform/codepage.h"

#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Words of one to thirty letters, Latin and Cyrillic, with a few paragraphs and a word longer
// than any line.
std::string WordText(int words) {
  // Strings and not characters, because a Cyrillic letter takes two bytes in UTF-8.
  static const char* const letters[] = {"a", "б", "c", "д", "e", "ж"};
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) {
      // A paragraph break stands before every 37th word, a space before the others.
      text += (i % 37 == 0) ? "\n" : " ";
    }
    // Lengths run from 1 to 13 without any randomness, so each run wraps alike: word 1 has 8
    // letters, word 2 has 2. Word 50, with 130, has to be broken inside.
    const int length = i == 50 ? 130 : 1 + (i * 7) % 13;
    for (int j = 0; j < length; ++j) {
      text += letters[(i + j) % 6];
    }
  }
  return text;
}

// The position at which each display line starts. Two views wrap alike when these lists are equal.
std::vector<int> ViewStarts(const CBookView& view) {
  std::vector<int> starts;
  for (int line = 0; line < view.lineCount(); ++line) {
    starts.push_back(view.lineIndex(line));
  }
  return starts;
}

TEST_F(BookViewTest, WrapsAtTheWindowWidthAsColumnsForeseeIt) {
  const std::string utf8 = WordText(400);
  load(utf8);
  // The text is loaded once, and the resizes alone, narrower and then wider, have to wrap it anew.
  for (const int width : {420, 300, 611}) {
    view->resize(width, 300);
    SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(columns()) + " columns");
    ASSERT_GT(columns(), 10);
    // The expected starts are counted on the ANSI text, where a letter is one byte and fills one
    // column, with columns() read after the resize.
    EXPECT_EQ(ViewStarts(*view), ColumnWrapStarts(Utf8ToAnsi(utf8), columns()));
  }
}

TEST_F(BookViewTest, ParagraphBreaksOfEveryKindEndLines) {
  // CR LF is one break, but LF CR is two: in the last case an empty line starts at 4 and "two" at
  // 5. A break at the end opens an empty last line, and an empty text still has one line.
  const struct {
    const char* text;
    std::vector<int> starts;
  } cases[] = {
      {"", {0}},
      {"one", {0}},
      {"one\r\ntwo", {0, 5}},
      {"one\rtwo\nthree", {0, 4, 8}},
      {"one\r\n", {0, 5}},
      {"\r\n\r\n", {0, 2, 4}},
      {"one\n\rtwo", {0, 4, 5}},
  };
  for (const auto& c : cases) {
    load(c.text);
    EXPECT_EQ(ViewStarts(*view), c.starts) << '"' << c.text << '"';
    EXPECT_EQ(view->lineIndex(view->lineCount()), -1);
  }
}

TEST_F(BookViewTest, ScrollToLineShowsTheLineWithTheCaretAtItsStart) {
  load(WordText(2000));
  // The greatest top line, with the last page just full: 500 lines at 20 to a page give 480.
  const int lastTop = view->lineCount() - view->linesPerPage();
  ASSERT_GT(lastTop, 100);
  // Lines outside 0 to lastTop are held to the nearer end; the extreme ints show that the
  // arithmetic does not overflow on the way.
  const struct {
    int line;
    int top;
  } cases[] = {{0, 0}, {1, 1}, {57, 57}, {lastTop, lastTop}, {lastTop + 1, lastTop}, {9'999'999, lastTop},
               {-4, 0}, {INT_MIN, 0}, {INT_MAX, lastTop}};
  for (const auto& c : cases) {
    // Selects anew for each case, so that every scroll is seen to drop a selection.
    view->setSelection(3, 90);
    view->ScrollToLine(c.line);
    EXPECT_EQ(view->firstVisibleLine(), c.top) << "line " << c.line;
    EXPECT_EQ(view->verticalScrollBar()->value(), c.top) << "line " << c.line;
    EXPECT_FALSE(view->hasSelection());
    // The caret goes to the line that came to the top, which past the end is lastTop and not the
    // line asked for.
    EXPECT_EQ(view->caretPosition(), view->lineIndex(c.top)) << "line " << c.line;
  }
}

TEST_F(BookViewTest, ScrollToLineOnAShortTextStaysAtTheTop) {
  load("one\ntwo");
  view->ScrollToLine(5);
  EXPECT_EQ(view->firstVisibleLine(), 0);
  EXPECT_EQ(view->caretPosition(), 0);
}

TEST_F(BookViewTest, LineScrollMovesByLinesAndStopsAtBothEnds) {
  load(WordText(2000));
  const int lastTop = view->lineCount() - view->linesPerPage();
  view->lineScroll(10);
  EXPECT_EQ(view->firstVisibleLine(), 10);
  view->lineScroll(-3);
  EXPECT_EQ(view->firstVisibleLine(), 7);
  // From 7, a move of -100 stops at 0.
  view->lineScroll(-100);
  EXPECT_EQ(view->firstVisibleLine(), 0);
  view->lineScroll(INT_MAX);
  EXPECT_EQ(view->firstVisibleLine(), lastTop);
  EXPECT_EQ(view->caretPosition(), 0) << "a line scroll by itself leaves the caret";
}

TEST_F(BookViewTest, ScrollBarMovesAnEmptySelectionToTheTopLineAndLeavesASelection) {
  load(WordText(2000));
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(25);
  EXPECT_EQ(view->firstVisibleLine(), 25);
  EXPECT_EQ(view->caretPosition(), view->lineIndex(25));
  EXPECT_FALSE(view->hasSelection());

  // A page step is linesPerPage() lines, so the top goes from 25 to 25 plus a page and the caret
  // follows again.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int paged = view->firstVisibleLine();
  EXPECT_EQ(paged, 25 + view->linesPerPage());
  EXPECT_EQ(view->caretPosition(), view->lineIndex(paged));

  // The selection lies far above the lines now shown and still has to survive the scroll.
  view->setSelection(10, 40);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view->firstVisibleLine(), paged + 1);
  EXPECT_EQ(view->selectionStart(), 10);
  EXPECT_EQ(view->selectionEnd(), 40);
}

TEST_F(BookViewTest, FontChangeKeepsTheTextAtTheTopAtTheTop) {
  load(WordText(3000));
  // Neighbouring sizes differ, up and down in turn, so each change gives another number of lines.
  const struct {
    double points;
  } fonts[] = {{15}, {6.75}, {23.25}, {12}};
  view->ScrollToLine(120);
  for (const auto& font : fonts) {
    // Read again in each round, as the new top line may start before the old one did.
    const int topChar = view->lineIndex(view->firstVisibleLine());
    const int linesBefore = view->lineCount();
    view->ApplyViewFont(monospaceFont(font.points), Qt::black);
    SCOPED_TRACE("points " + std::to_string(font.points));
    EXPECT_NE(view->lineCount(), linesBefore) << "the text was wrapped anew";
    const int top = view->firstVisibleLine();
    // The character that was at the top must lie in the new top line. With topChar at 1000 and
    // lines starting at 980 and 1040, the line at 980 has to be the top one.
    EXPECT_LE(view->lineIndex(top), topChar);
    EXPECT_GT(view->lineIndex(top + 1), topChar);
    EXPECT_EQ(view->caretPosition(), view->lineIndex(top));
  }
}

TEST_F(BookViewTest, FontAppliedWhileEmptyHoldsForTheTextLoadedAfter) {
  auto empty = std::make_unique<CBookView>();
  empty->resize(420, 300);
  empty->ApplyViewFont(monospaceFont(23.25), Qt::red);
  empty->show();
  empty->setText(ansiText(WordText(200)));
  EXPECT_EQ(empty->textFont().family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(empty->textColor(), QColor(Qt::red));
  EXPECT_EQ(empty->textFont().pointSizeF(), 23.25);
  // The same size in another colour: the colour has no effect on the wrapping, so the two lists
  // can be compared.
  view->ApplyViewFont(monospaceFont(23.25), Qt::black);
  load(WordText(200));
  EXPECT_EQ(ViewStarts(*empty), ViewStarts(*view));
}

TEST_F(BookViewTest, WidthChangeKeepsTheTextAtTheTopAtTheTop) {
  load(WordText(3000));
  view->ScrollToLine(200);
  // Narrower, wider, then narrower again; the rule is the one for fonts, start of top <= topChar <
  // start of the next line.
  for (const int width : {300, 650, 419}) {
    const int topChar = view->lineIndex(view->firstVisibleLine());
    view->resize(width, 300);
    const int top = view->firstVisibleLine();
    EXPECT_LE(view->lineIndex(top), topChar) << "width " << width;
    EXPECT_GT(view->lineIndex(top + 1), topChar) << "width " << width;
  }
}

TEST_F(BookViewTest, LinesLaidOutBeforeTheWindowShowsMatchTheShownWindow) {
  // This view is never shown, so its lines have to come from the size and font set here, without
  // waiting for a show event.
  CBookView hidden;
  hidden.resize(420, 300);
  hidden.ApplyViewFont(monospaceFont(), Qt::black);
  hidden.setText(ansiText(WordText(400)));
  load(WordText(400));
  EXPECT_EQ(ViewStarts(hidden), ViewStarts(*view));
  EXPECT_EQ(hidden.linesPerPage(), view->linesPerPage());
}

TEST_F(BookViewTest, LineFromCharIsTheLineThatHoldsTheCharacter) {
  load(WordText(500));
  // Every seventh line is sample enough. The bound keeps line + 1 valid, since lineIndex gives -1
  // past the last line.
  for (int line = 0; line + 1 < view->lineCount(); line += 7) {
    const int start = view->lineIndex(line);
    const int next = view->lineIndex(line + 1);
    EXPECT_EQ(view->lineFromChar(start), line);
    EXPECT_EQ(view->lineFromChar(next - 1), line);
  }
  // Positions outside the text are held to the first and the last line.
  EXPECT_EQ(view->lineFromChar(-1), 0);
  EXPECT_EQ(view->lineFromChar(1 << 30), view->lineCount() - 1);
}

TEST_F(BookViewTest, TextPastTheLimitIsCut) {
  // Ten characters more than the view takes, with a break as every 80th character to keep the
  // paragraphs short.
  auto text = std::make_shared<std::string>(static_cast<std::size_t>(CBookView::kTextLimit) + 10, 'x');
  for (std::size_t at = 79; at < text->size(); at += 80) {
    (*text)[at] = '\n';
  }
  view->setText(text);
  EXPECT_EQ(view->text().size(), static_cast<std::size_t>(CBookView::kTextLimit));
  EXPECT_EQ(view->text().data(), text->data()) << "the text is shared, not copied";
}

}  // namespace
