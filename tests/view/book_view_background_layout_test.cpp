// A long book after a new width or font: the page at the top at once, the lines of the whole text
// counted on other threads and handed back, and line numbers that wait for them.
#include "book_view_fixture.h"

#include "reading/decoded_book.h"
#include "view/advance_table.h"
#include "view/line_layout.h"

#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <random>
#include <string>
#include <vector>

namespace {

// Paragraphs of words, ended by CR LF, LF and CR in turn, long enough to be counted on other threads.
std::shared_ptr<const std::string> LongBook() {
  static const std::shared_ptr<const std::string> book = [] {
    std::mt19937 random(12);
    std::uniform_int_distribution<int> wordLength(1, 14);
    std::uniform_int_distribution<int> paragraphWords(1, 200);
    static const char* const breaks[] = {"\r\n", "\n", "\r"};
    auto text = std::make_shared<std::string>();
    for (int paragraph = 0; text->size() < 3 * CBookView::kBackgroundLayoutFrom; ++paragraph) {
      for (int w = paragraphWords(random); w > 0; --w) {
        text->append(static_cast<std::size_t>(wordLength(random)), static_cast<char>('a' + paragraph % 26));
        text->push_back(' ');
      }
      text->append(breaks[paragraph % 3]);
    }
    return text;
  }();
  return book;
}

// The lines the view must end with: the whole text wrapped at its width, serially.
std::vector<int> SerialStarts(const CBookView& view) {
  const AdvanceTable table(view.textFont());
  LineLayout layout;
  layout.layOut(view.text(), table,
                static_cast<std::int64_t>(view.viewport()->width() - 2 * CBookView::kMargin) * AdvanceTable::kUnitsPerPixel);
  std::vector<int> starts;
  for (int line = 0; line < layout.lineCount(); ++line) {
    starts.push_back(layout.lineStart(line));
  }
  return starts;
}

int LineHolding(const std::vector<int>& starts, int position) {
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
}

// Where the scroll bar draws its thumb for its range and value.
QRect Thumb(const QScrollBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
}

class BookViewBackgroundLayoutTest : public BookViewTest {
 protected:
  void SetUp() override {
    BookViewTest::SetUp();
    view->setText(LongBook());
  }
  void waitForTheWholeTable() { ASSERT_TRUE(QTest::qWaitFor([this] { return view->lineTableComplete(); }, 20000)); }
  // The top line the whole layout gives for a character: the line that holds it, or the last page.
  int expectedTop(const std::vector<int>& starts, int topChar) const {
    return std::max(0, std::min(LineHolding(starts, topChar), static_cast<int>(starts.size()) - view->linesPerPage()));
  }
};

TEST_F(BookViewBackgroundLayoutTest, AfterAWidthChangeTheTopCharacterStaysAndTheWholeTableArrivesUnasked) {
  view->ScrollToLine(view->lineCount() / 3);
  for (const int width : {300, 650, 419, 421}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const int topChar = view->firstVisibleChar();
    view->resize(width, 300);
    const std::vector<int> starts = SerialStarts(*view);
    const int top = expectedTop(starts, topChar);
    // Before anything asks for a line number: the page is there.
    EXPECT_EQ(view->firstVisibleChar(), starts[static_cast<std::size_t>(top)]);
    EXPECT_EQ(view->caretPosition(), view->selectionStart());
    waitForTheWholeTable();
    const QScrollBar* bar = view->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), static_cast<int>(starts.size()) - view->linesPerPage());
    EXPECT_EQ(bar->value(), top);
    EXPECT_EQ(view->lineCount(), static_cast<int>(starts.size()));
    EXPECT_EQ(view->firstVisibleLine(), top);
  }
}

TEST_F(BookViewBackgroundLayoutTest, LineNumbersAskedForAtOnceWaitForTheWholeTable) {
  view->ScrollToLine(1000);
  const int topChar = view->firstVisibleChar();
  view->resize(333, 300);
  const std::vector<int> starts = SerialStarts(*view);
  EXPECT_EQ(view->firstVisibleLine(), expectedTop(starts, topChar));
  EXPECT_TRUE(view->lineTableComplete());
  EXPECT_EQ(view->lineCount(), static_cast<int>(starts.size()));
  for (int line = 0; line < view->lineCount(); line += 97) {
    ASSERT_EQ(view->lineIndex(line), starts[static_cast<std::size_t>(line)]);
  }
  EXPECT_EQ(view->verticalScrollBar()->maximum(), static_cast<int>(starts.size()) - view->linesPerPage());
}

TEST_F(BookViewBackgroundLayoutTest, AFontChangeKeepsTheTopCharacterBeforeTheLinesAreCounted) {
  view->ScrollToLine(2345);
  for (const double points : {15.0, 6.75, 12.0}) {
    SCOPED_TRACE("points " + std::to_string(points));
    const int topChar = view->firstVisibleChar();
    view->ApplyViewFont(monospaceFont(points), Qt::black);
    const std::vector<int> starts = SerialStarts(*view);
    const int top = expectedTop(starts, topChar);
    EXPECT_EQ(view->firstVisibleChar(), starts[static_cast<std::size_t>(top)]);
    EXPECT_EQ(view->caretPosition(), starts[static_cast<std::size_t>(top)]) << "the caret at the top line's start";
    EXPECT_EQ(view->firstVisibleLine(), top);
  }
}

// What is painted before the table is complete is what is painted after it, also on the last page;
// the scroll bar at either end of the text is at that end already.
TEST_F(BookViewBackgroundLayoutTest, ThePagePaintedFirstIsThePageOfTheWholeLayout) {
  for (const int line : {0, 777, 1 << 30}) {
    SCOPED_TRACE("line " + std::to_string(line));
    view->resize(420, 300);
    view->ScrollToLine(line);
    // Wider at the end, so that the last page stays the last page.
    view->resize(line == 1 << 30 ? 520 : 310 + line % 7, 300);
    const QImage first = view->viewport()->grab().toImage();
    const QScrollBar* bar = view->verticalScrollBar();
    // At either end of the text the bar stands where it will stay.
    if (line == 0) {
      EXPECT_EQ(bar->value(), 0);
    } else if (line == 1 << 30) {
      EXPECT_EQ(bar->value(), bar->maximum());
    }
    waitForTheWholeTable();
    const QImage settled = view->viewport()->grab().toImage();
    EXPECT_EQ(first, settled);
    if (line == 1 << 30) {
      EXPECT_EQ(bar->value(), bar->maximum());
    }
  }
}

TEST_F(BookViewBackgroundLayoutTest, AScrollToACharacterBeforeTheLinesAreCountedShowsItsLine) {
  view->resize(380, 300);
  const std::vector<int> starts = SerialStarts(*view);
  const int position = starts[starts.size() / 2] + 5;
  view->scrollToChar(position);
  EXPECT_EQ(view->firstVisibleChar(), starts[starts.size() / 2]);
  EXPECT_EQ(view->caretPosition(), starts[starts.size() / 2]);
  EXPECT_EQ(view->firstVisibleLine(), static_cast<int>(starts.size() / 2));
}

// The first picture after a new width or font is the settled one: the bar's thumb, placed from
// the share of the text before the top, is where the counted lines put it, within a pixel.
TEST_F(BookViewBackgroundLayoutTest, TheEstimatedThumbIsWithinAPixelOfTheCountedOne) {
  const QScrollBar& bar = *view->verticalScrollBar();
  const auto length = static_cast<double>(view->text().size());
  const struct {
    const char* change;
    int width;
    double points;
  } changes[] = {{"narrower", 333, 9.75}, {"wider", 517, 9.75}, {"larger", 420, 12.0}, {"smaller", 420, 8.25}};
  for (const auto& change : changes) {
    for (const double share : {0.0, 0.04, 0.25, 0.5, 0.77, 0.96, 1.0}) {
      SCOPED_TRACE(std::string(change.change) + " at " + std::to_string(share));
      view->resize(420, 300);
      view->ApplyViewFont(monospaceFont(), Qt::black);
      view->scrollToChar(static_cast<int>(share * length));
      waitForTheWholeTable();
      const int topChar = view->firstVisibleChar();
      view->resize(change.width, 300);
      view->ApplyViewFont(monospaceFont(change.points), Qt::black);
      ASSERT_FALSE(view->lineTableComplete());
      const QRect estimated = Thumb(bar);
      waitForTheWholeTable();
      const QRect counted = Thumb(bar);
      EXPECT_LE(std::abs(estimated.top() - counted.top()), 1) << estimated.top() << " for " << counted.top();
      EXPECT_LE(std::abs(estimated.height() - counted.height()), 1);
      const std::vector<int> starts = SerialStarts(*view);
      EXPECT_EQ(view->firstVisibleLine(), expectedTop(starts, topChar)) << "the place is kept";
    }
  }
}

// A bar moved before the lines are counted shows at once the character whose share of the text
// its value has among the estimated lines, stays where it was put, and keeps the place once the
// lines are counted; keys and line numbers that follow are exact.
TEST_F(BookViewBackgroundLayoutTest, ABarMovedBeforeTheLinesAreCountedShowsTheEstimatedPlace) {
  QScrollBar& bar = *view->verticalScrollBar();
  const auto length = static_cast<long long>(view->text().size());
  view->resize(371, 300);
  const std::vector<int> starts = SerialStarts(*view);
  for (const double share : {0.5, 0.0, 0.3, 1.0, 0.01, 0.9}) {
    SCOPED_TRACE("share " + std::to_string(share));
    ASSERT_FALSE(view->lineTableComplete());
    const int value = static_cast<int>(share * bar.maximum());
    bar.setValue(value);
    ASSERT_FALSE(view->lineTableComplete()) << "nothing waited for the lines";
    EXPECT_EQ(bar.value(), value);
    const long long estimatedChar = value * length / (bar.maximum() + bar.pageStep());
    const int top = LineHolding(starts, view->firstVisibleChar());
    EXPECT_EQ(view->firstVisibleChar(), starts[static_cast<std::size_t>(top)]) << "a whole line at the top";
    if (share < 1.0) {
      EXPECT_LE(std::abs(top - LineHolding(starts, static_cast<int>(estimatedChar))), 1);
    } else {
      EXPECT_EQ(top, static_cast<int>(starts.size()) - view->linesPerPage()) << "the last page";
    }
    EXPECT_EQ(view->caretPosition(), view->firstVisibleChar());
  }
  const int topChar = view->firstVisibleChar();
  const int top = LineHolding(starts, topChar);
  // Page Down asks for the lines: it waits for them and goes on from the place shown.
  QTest::keyClick(view.get(), Qt::Key_PageDown);
  EXPECT_TRUE(view->lineTableComplete());
  EXPECT_EQ(view->firstVisibleLine(), top + view->linesPerPage());
  EXPECT_EQ(bar.value(), top + view->linesPerPage());
  // Once more before the lines of a new width are counted: Ctrl+End reaches the end exactly.
  view->resize(402, 300);
  bar.setValue(bar.maximum() / 4);
  QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
  const std::vector<int> wider = SerialStarts(*view);
  EXPECT_EQ(view->caretPosition(), static_cast<int>(length));
  EXPECT_EQ(view->firstVisibleLine(), static_cast<int>(wider.size()) - view->linesPerPage());
  EXPECT_EQ(bar.value(), bar.maximum());
  // And a bar moved just before the lines arrive keeps its place through their arrival.
  view->resize(388, 300);
  bar.setValue(bar.maximum() / 3);
  const int kept = view->firstVisibleChar();
  waitForTheWholeTable();
  EXPECT_EQ(view->firstVisibleChar(), kept);
  EXPECT_EQ(bar.value(), view->firstVisibleLine());
  EXPECT_EQ(view->lineIndex(view->firstVisibleLine()), kept);
}

// A found text shown before the lines are counted stands where the counted lines will put it:
// where it is seen whole the page stays, else it comes a third of the way down; the page is whole
// lines from the start, and nothing waits for the line numbers.
TEST_F(BookViewBackgroundLayoutTest, AFoundTextBeforeTheLinesAreCountedComesWhereTheCountedLinesPutIt) {
  const std::vector<int> starts = SerialStarts(*view);
  const int page = view->linesPerPage();
  const int lines = static_cast<int>(starts.size());
  const int lastTop = lines - page;
  ASSERT_GT(page / 3, 1);
  int expected = 0;
  for (const int line : {lines / 2, 2, lines / 3, page / 3, lines - 2, lines / 5, 1}) {
    SCOPED_TRACE("line " + std::to_string(line));
    ASSERT_FALSE(view->lineTableComplete());
    const int begin = starts[static_cast<std::size_t>(line)] + 1;
    view->showFound(begin, begin + 3);
    expected = std::clamp(line - page / 3, 0, lastTop);
    EXPECT_EQ(view->firstVisibleChar(), starts[static_cast<std::size_t>(expected)]);
    EXPECT_EQ(view->selectionStart(), begin);
    EXPECT_EQ(view->selectionEnd(), begin + 3);
    // Another on the page's last whole line, and one on its first: seen, so the page stays.
    for (const int seen : {expected + page - 1, expected}) {
      const int at = starts[static_cast<std::size_t>(seen)];
      view->showFound(at, at + 1);
      EXPECT_EQ(view->firstVisibleChar(), starts[static_cast<std::size_t>(expected)]) << "line " << seen;
    }
  }
  ASSERT_FALSE(view->lineTableComplete()) << "nothing waited for the lines";
  waitForTheWholeTable();
  EXPECT_EQ(view->firstVisibleLine(), expected);
}

// Once the lines of a text have been counted and much of it was in lines that fit whole (as a DOS
// text's own lines do), a new width or font counts them all before the first paint, and the bar
// stands exactly at once; at a width where they wrap, the next change shows the page first again.
TEST_F(BookViewBackgroundLayoutTest, ATextOfShortLinesIsCountedBeforeTheFirstPaintAfterAChange) {
  auto lines = std::make_shared<std::string>();
  for (int n = 0; lines->size() < 2 * CBookView::kBackgroundLayoutFrom; ++n) {
    lines->append("line " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 23), '.') + " end\r\n");
  }
  view->setText(lines);
  EXPECT_FALSE(view->lineTableComplete()) << "a new text shows its page first";
  waitForTheWholeTable();
  view->scrollToChar(static_cast<int>(lines->size() / 2));
  const QScrollBar& bar = *view->verticalScrollBar();
  int topChar = view->firstVisibleChar();
  const auto expectExactAtOnce = [&](const char* change) {
    SCOPED_TRACE(change);
    EXPECT_TRUE(view->lineTableComplete());
    const std::vector<int> starts = SerialStarts(*view);
    EXPECT_EQ(bar.maximum(), static_cast<int>(starts.size()) - view->linesPerPage());
    EXPECT_EQ(bar.value(), view->firstVisibleLine());
    EXPECT_EQ(view->firstVisibleLine(), LineHolding(starts, topChar));
    topChar = view->firstVisibleChar();
  };
  view->resize(333, 300);
  expectExactAtOnce("narrower");
  view->ApplyViewFont(monospaceFont(8.25), Qt::black);
  expectExactAtOnce("smaller");
  view->resize(90, 300);  // the lines wrap now
  expectExactAtOnce("wrapping");
  view->resize(95, 300);
  EXPECT_FALSE(view->lineTableComplete()) << "lines that wrap are counted after the page";
  waitForTheWholeTable();
  EXPECT_EQ(view->firstVisibleLine(), LineHolding(SerialStarts(*view), topChar));
}

TEST_F(BookViewBackgroundLayoutTest, AWindowThatGoesWhileItsLinesAreCountedLeavesNothingRunning) {
  for (int round = 0; round < 20; ++round) {
    auto other = std::make_unique<CBookView>();
    other->resize(400, 300);
    other->setText(LongBook());
    other->show();
    other->resize(300 + round, 300);
    other.reset();
  }
  QTest::qWait(50);  // a hand-back posted before the window went must find nothing to touch
  view->resize(350, 300);
  waitForTheWholeTable();
}

// Paragraphs of words of letters above ASCII, which code pages draw differently, as the file's
// own long lines; a fifth of them indented with a tab.
std::shared_ptr<const std::string> LongBookOfHighLetters() {
  static const std::shared_ptr<const std::string> book = [] {
    std::mt19937 random(21);
    std::uniform_int_distribution<int> wordLength(1, 12);
    std::uniform_int_distribution<int> paragraphWords(1, 60);
    std::uniform_int_distribution<int> letter(0xA0, 0xFF);
    auto text = std::make_shared<std::string>();
    for (int paragraph = 0; text->size() < 2 * CBookView::kBackgroundLayoutFrom; ++paragraph) {
      if (paragraph % 5 == 0) {
        text->push_back('\t');
      }
      for (int w = paragraphWords(random); w > 0; --w) {
        for (int k = wordLength(random); k > 0; --k) {
          text->push_back(static_cast<char>(letter(random)));
        }
        text->push_back(' ');
      }
      text->append(paragraph % 2 == 0 ? "\r\n" : "\n");
    }
    return text;
  }();
  return book;
}

// The view's lines are those of a new view shown in its font, code page, layout and width.
void ExpectTheLinesOfANewView(CBookView& view, const char* after) {
  SCOPED_TRACE(after);
  CBookView fresh;
  fresh.resize(view.size());
  fresh.ApplyViewFont(view.textFont(), Qt::black);
  fresh.setCharacters(std::make_shared<const CharacterTable>(view.characters()));
  fresh.setBookLayout(view.bookLayout());
  fresh.setJustified(view.justified());
  fresh.setText(LongBookOfHighLetters());
  fresh.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
  ASSERT_EQ(fresh.viewport()->width(), view.viewport()->width());
  ASSERT_EQ(view.lineCount(), fresh.lineCount());
  for (int line = 0; line < fresh.lineCount(); ++line) {
    ASSERT_EQ(view.lineIndex(line), fresh.lineIndex(line)) << "line " << line;
    ASSERT_EQ(view.lineJustified(line), fresh.lineJustified(line)) << "line " << line;
    ASSERT_EQ(view.lineHyphenated(line), fresh.lineHyphenated(line)) << "line " << line;
  }
}

// The widths kept for a font and a text never lay out lines that measuring anew would not give:
// after a width changed and back, a font changed and back (which finds its widths kept), the
// lines justified and a new code page, the view's lines are those of a new view shown so.
TEST_F(BookViewBackgroundLayoutTest, KeptParagraphWidthsGiveTheLinesOfANewView) {
  QFont sans(QStringLiteral("DejaVu Sans"));
  sans.setPointSizeF(10);
  QFont larger = sans;
  larger.setPointSizeF(13);
  view->ApplyViewFont(sans, Qt::black);
  view->setText(LongBookOfHighLetters());
  const auto measured = [this] {
    view->viewport()->repaint();
    return QTest::qWaitFor([this] { return view->paragraphWidthsKnown(); }, 20000);
  };
  const auto expectTheLinesOfANewView = [this](const char* after) { ExpectTheLinesOfANewView(*view, after); };
  ASSERT_TRUE(measured());
  const QSize wide = view->size();
  view->resize(wide.width() - 70, wide.height());
  EXPECT_TRUE(view->paragraphWidthsKnown());
  expectTheLinesOfANewView("narrower");
  view->ApplyViewFont(larger, Qt::black);
  EXPECT_FALSE(view->paragraphWidthsKnown()) << "a new font's widths are not known yet";
  expectTheLinesOfANewView("a larger font");
  ASSERT_TRUE(measured());
  view->ApplyViewFont(sans, Qt::black);
  EXPECT_TRUE(view->paragraphWidthsKnown()) << "the font before keeps its widths";
  expectTheLinesOfANewView("the font changed back");
  view->resize(wide);
  expectTheLinesOfANewView("the width changed back");
  view->setBookLayout(BookLayout::Paragraphs);
  ASSERT_TRUE(measured());
  view->setJustified(true);
  EXPECT_TRUE(view->paragraphWidthsKnown());
  expectTheLinesOfANewView("justified");
  view->setCharacters(SharedPageCharacters(TextCodePage::Dos866));
  EXPECT_FALSE(view->paragraphWidthsKnown()) << "a new code page measures anew";
  expectTheLinesOfANewView("in code page 866");
  ASSERT_TRUE(measured());
  view->resize(wide.width() - 40, wide.height());
  expectTheLinesOfANewView("in code page 866, narrower");
}

// A font measured ahead (the next size up or down) lays out at its change with the advances and
// widths measured then, which give the lines of a new view; so after a new code page, which
// measures them anew.
TEST_F(BookViewBackgroundLayoutTest, FontsMeasuredAheadGiveTheLinesOfANewView) {
  QFont sans(QStringLiteral("DejaVu Sans"));
  sans.setPointSizeF(10);
  QFont larger = sans;
  larger.setPointSizeF(13);
  QFont smaller = sans;
  smaller.setPointSizeF(8);
  view->ApplyViewFont(sans, Qt::black);
  view->setText(LongBookOfHighLetters());
  view->expectFonts({larger, smaller});
  const auto measuredAhead = [this, &larger, &smaller] {
    view->viewport()->repaint();
    return QTest::qWaitFor(
        [&] { return view->paragraphWidthsKnown(larger) && view->paragraphWidthsKnown(smaller); }, 20000);
  };
  ASSERT_TRUE(measuredAhead());
  view->ApplyViewFont(larger, Qt::black);
  EXPECT_TRUE(view->paragraphWidthsKnown()) << "measured ahead";
  ExpectTheLinesOfANewView(*view, "the larger font");
  view->ApplyViewFont(smaller, Qt::black);
  EXPECT_TRUE(view->paragraphWidthsKnown()) << "measured ahead";
  ExpectTheLinesOfANewView(*view, "the smaller font");
  view->ApplyViewFont(sans, Qt::black);
  view->setCharacters(SharedPageCharacters(TextCodePage::Dos866));
  EXPECT_FALSE(view->paragraphWidthsKnown(larger)) << "a new code page measures anew";
  ASSERT_TRUE(measuredAhead());
  view->ApplyViewFont(larger, Qt::black);
  EXPECT_TRUE(view->paragraphWidthsKnown());
  ExpectTheLinesOfANewView(*view, "the larger font in code page 866");
}

}  // namespace
