// A hard-wrapped book shown justified: its paragraphs fill the window's width with words broken
// by drawn hyphens, its verse and tables keep their lines, and copy, find and the place in the
// file see the text without the hyphens.
#include "book_view_fixture.h"

#include "platform/codepage.h"
#include "reading/hyphenation.h"
#include "view/text_search.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kVerse = {"Буря мглою небо кроет,", "Вихри снежные крутя;",
                                         "То, как зверь, она завоет,", "То заплачет, как дитя."};
const std::vector<std::string> kTable = {"Иванов        12      300      сторож", "Петров         7       45      кучер",
                                         "Сидоров       31     1200      писарь", "Кузнецов       5       80      дворник"};

// A DOS text wrapped at 64 columns: paragraphs of long words with an indented first line, a
// stanza of verse and a table between them, CR LF.
std::string BookUtf8() {
  const std::vector<std::string> words = {"достопримечательность", "переворачивающийся", "и", "обстоятельства",
                                          "в", "путешествие", "неожиданно", "благодарность", "метель",
                                          "крепость", "по", "предусмотрительность", "комендант"};
  std::string verse = "\r\n";
  for (const std::string& line : kVerse) {
    verse += "          " + line + "\r\n";
  }
  std::string table = "\r\n";
  for (const std::string& line : kTable) {
    table += "    " + line + "\r\n";
  }
  return HardWrappedUtf8(words, 8, 30) + verse + "\r\n" + HardWrappedUtf8(words, 8, 31) + table + "\r\n" +
         HardWrappedUtf8(words, 8, 32);
}

class BookViewJustifyTest : public BookViewTest {
 protected:
  void SetUp() override {
    BookViewTest::SetUp();
    if (!std::filesystem::exists(Hyphenation::kRussianPatterns)) {
      GTEST_SKIP() << "hyphen-ru is not installed";
    }
    view->setBookLayout(BookLayout::Paragraphs);
    load(BookUtf8());
    ASSERT_NE(view->text(), view->fileText()) << "the book shows as paragraphs";
  }
  std::string shown() const { return std::string(view->text()); }
  // The shown range of a kept block's line, from its indent on.
  std::pair<int, int> rangeOf(const std::string& utf8) const {
    const std::string text = shown();
    const std::size_t at = text.find(Utf8ToAnsi(utf8));
    EXPECT_NE(at, std::string::npos) << utf8;
    const std::size_t lineStart = text.rfind('\n', at) + 1;
    return {static_cast<int>(lineStart), static_cast<int>(at + Utf8ToAnsi(utf8).size())};
  }
  std::vector<int> lineStarts() const {
    std::vector<int> starts;
    for (int line = 0; line < view->lineCount(); ++line) {
      starts.push_back(view->lineIndex(line));
    }
    return starts;
  }
  int firstHyphenatedLine() const {
    for (int line = 0; line < view->lineCount(); ++line) {
      if (view->lineHyphenated(line)) {
        return line;
      }
    }
    return -1;
  }
};

TEST_F(BookViewJustifyTest, ParagraphsAreJustifiedAndHyphenatedVerseAndTablesKeepTheirLines) {
  // Narrow enough that verse and table lines wrap too.
  view->resize(260, 300);
  const std::vector<int> ragged = lineStarts();
  view->setJustified(true);
  const std::vector<int> justified = lineStarts();
  EXPECT_NE(justified, ragged);
  const std::string text = shown();
  std::vector<std::pair<int, int>> kept;
  for (const std::vector<std::string>* block : {&kVerse, &kTable}) {
    for (const std::string& line : *block) {
      kept.push_back(rangeOf(line));
    }
  }
  int hyphenated = 0;
  int stretched = 0;
  for (int line = 0; line < view->lineCount(); ++line) {
    const int start = justified[static_cast<std::size_t>(line)];
    const bool inKept = std::any_of(kept.begin(), kept.end(), [start](const auto& r) {
      return start >= r.first && start < r.second;
    });
    const bool lastOfParagraph = line + 1 == view->lineCount() || text[static_cast<std::size_t>(justified[static_cast<std::size_t>(line) + 1] - 1)] == '\n';
    if (inKept) {
      EXPECT_FALSE(view->lineJustified(line)) << "line " << line;
      EXPECT_FALSE(view->lineHyphenated(line)) << "line " << line;
      EXPECT_NE(std::find(ragged.begin(), ragged.end(), start), ragged.end()) << "a kept line starts where it did";
    } else {
      EXPECT_EQ(view->lineJustified(line), !lastOfParagraph) << "line " << line;
    }
    hyphenated += view->lineHyphenated(line);
    stretched += view->lineJustified(line);
  }
  EXPECT_GT(hyphenated, 20);
  EXPECT_GT(stretched, 100);
  EXPECT_EQ(shown(), text) << "the hyphens are drawn, not put into the text";
  view->setJustified(false);
  EXPECT_EQ(lineStarts(), ragged);
}

TEST_F(BookViewJustifyTest, CopyAndFindSeeTheWordsWithoutTheDrawnHyphens) {
  view->setJustified(true);
  const int line = firstHyphenatedLine();
  ASSERT_GE(line, 0);
  const std::string text = shown();
  const int cut = view->lineIndex(line + 1);
  const int wordStart = static_cast<int>(text.rfind(' ', static_cast<std::size_t>(cut)) + 1);
  const int wordEnd = static_cast<int>(std::min(text.find_first_of(" .\n", static_cast<std::size_t>(cut)), text.size()));
  const std::string word = text.substr(static_cast<std::size_t>(wordStart), static_cast<std::size_t>(wordEnd - wordStart));
  ASSERT_GE(word.size(), 6u);
  ASSERT_EQ(word.find('-'), std::string::npos);

  view->setSelection(wordStart, wordEnd);
  view->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), AnsiToQString(word));

  view->setSelection(0, 0);
  TextSearch search;
  search.what = word;
  search.wholeWord = true;
  ASSERT_TRUE(view->findText(search));
  // The first place of the word may be earlier; search on until the broken one.
  while (view->selectionStart() != wordStart) {
    ASSERT_LT(view->selectionStart(), wordStart) << "the broken word was not found";
    ASSERT_TRUE(view->findText(search));
  }
  EXPECT_EQ(view->selectionEnd(), wordEnd);
  EXPECT_LT(view->lineFromChar(view->selectionStart()), view->lineFromChar(view->selectionEnd() - 1))
      << "the match runs across the break";
}

TEST_F(BookViewJustifyTest, TheReadingPlaceCountsTheFilesCharactersOnly) {
  view->setJustified(true);
  const int line = firstHyphenatedLine();
  ASSERT_GE(line, 0);
  view->ScrollToLine(line + 1);
  const int top = view->firstVisibleChar();
  ASSERT_EQ(top, view->lineIndex(line + 1)) << "the top line starts inside a broken word";
  const std::string file(view->fileText());
  const int fileTop = view->fileOffsetOf(top);
  EXPECT_EQ(file.substr(static_cast<std::size_t>(fileTop), 8), shown().substr(static_cast<std::size_t>(top), 8));
  EXPECT_EQ(view->positionOfFileOffset(fileTop), top);

  // Ragged, the word is whole again and its line is at the top.
  view->setJustified(false);
  EXPECT_EQ(view->lineFromChar(top), view->firstVisibleLine());
  view->setJustified(true);
  EXPECT_LE(view->firstVisibleChar(), top);
  EXPECT_EQ(view->lineFromChar(top), view->firstVisibleLine() + (view->firstVisibleChar() < top ? 1 : 0));
}

// A book of a paragraph to a line shows as its file: its lines longer than a screen are prose and
// justified; a table's line (wide gaps), a line drawn with boxes and a short line are not, wrap as
// they may.
TEST_F(BookViewTest, InABookOfLongLinesOnlyItsProseIsJustified) {
  if (!std::filesystem::exists(Hyphenation::kRussianPatterns)) {
    GTEST_SKIP() << "hyphen-ru is not installed";
  }
  std::string prose;
  const std::vector<std::string> words = {"путешествие", "и", "обстоятельства", "неожиданно", "в", "метель"};
  for (int w = 0; w < 30; ++w) {
    prose += (w > 0 ? " " : "") + words[static_cast<std::size_t>(w) % words.size()];
  }
  const std::vector<std::string> lines = {
      prose,
      "Иванов        12      300      сторож      Петров         7       45      кучер",
      "| Иванов | 12 | 300 | сторож | Петров | 7 | 45 | кучер | Сидоров | 31 | 1200 | писарь |",
      "Буря мглою небо кроет, вихри снежные крутя;",
      prose + ".",
  };
  std::string book;
  for (const std::string& line : lines) {
    book += line + "\r\n";
  }
  view->setBookLayout(BookLayout::Paragraphs);
  load(book);
  ASSERT_EQ(view->text(), view->fileText()) << "no display text of its own";
  view->resize(200, 300);
  view->setJustified(true);
  const std::string text(view->text());
  std::vector<std::size_t> starts;  // of the file's lines
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    starts.push_back(at);
  }
  int hyphenated = 0;
  for (int line = 0; line + 1 < view->lineCount(); ++line) {
    const auto start = static_cast<std::size_t>(view->lineIndex(line));
    const std::size_t fileLine = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), start) - starts.begin()) - 1;
    const bool prosed = fileLine == 0 || fileLine == 4;
    const bool last = text[static_cast<std::size_t>(view->lineIndex(line + 1)) - 1] == '\n';
    EXPECT_EQ(view->lineJustified(line), prosed && !last) << "line " << line << " of file line " << fileLine;
    if (!prosed) {
      EXPECT_FALSE(view->lineHyphenated(line)) << "line " << line;
    }
    hyphenated += view->lineHyphenated(line);
  }
  EXPECT_GT(hyphenated, 0);
}

// The window as the X server shows it: justified lines end at the right margin, ragged ones do not,
// and a stanza of verse looks the same either way.
class BookViewJustifyUnderX : public BookViewJustifyTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "no X display here (" << qPrintable(QGuiApplication::platformName()) << ")";
    }
    BookViewJustifyTest::SetUp();
  }
  QImage screenshot() {
    view->viewport()->repaint();
    QApplication::processEvents();
    QTest::qWait(50);
    return view->screen()->grabWindow(view->viewport()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The rightmost column with ink in each text row, -1 for none.
  std::vector<int> rightEdges(const QImage& image) const {
    std::vector<int> edges;
    const int rows = image.height() / view->lineHeight();
    for (int row = 0; row < rows; ++row) {
      int edge = -1;
      for (int y = row * view->lineHeight(); y < (row + 1) * view->lineHeight(); ++y) {
        for (int x = image.width() - 1; x > edge; --x) {
          if (qGray(image.pixel(x, y)) < 128) {
            edge = x;
            break;
          }
        }
      }
      edges.push_back(edge);
    }
    return edges;
  }
};

TEST_F(BookViewJustifyUnderX, JustifiedLinesEndAtTheMarginAndVerseLooksTheSame) {
  const auto showVerseAtRow = [this](int row) {
    view->ScrollToLine(view->lineFromChar(rangeOf(kVerse[0]).first) - row);
    return view->lineFromChar(rangeOf(kVerse[0]).first) - view->firstVisibleLine();
  };
  view->ScrollToLine(0);
  const QImage raggedTop = screenshot();
  const int verseRow = showVerseAtRow(3);
  const QImage raggedVerse = screenshot();
  view->setJustified(true);
  view->ScrollToLine(0);
  const QImage justifiedTop = screenshot();
  ASSERT_EQ(showVerseAtRow(3), verseRow);
  const QImage justifiedVerse = screenshot();
  ASSERT_EQ(raggedTop.size(), justifiedTop.size());
  EXPECT_NE(raggedTop, justifiedTop);

  // The first paragraph's first lines: each ends at the margin justified, not all of them ragged.
  constexpr int kRows = 6;
  for (int line = 0; line < kRows; ++line) {
    ASSERT_TRUE(view->lineJustified(line)) << "line " << line;
  }
  const int margin = view->viewport()->width() - CBookView::kMargin;  // where the width ends, in pixels
  const auto atTheMargin = [&](const QImage& image) {
    const std::vector<int> edges = rightEdges(image);
    int at = 0;
    for (int row = 0; row < kRows; ++row) {
      at += edges[static_cast<std::size_t>(row)] >= margin - 3 && edges[static_cast<std::size_t>(row)] <= margin;
    }
    return at;
  };
  EXPECT_EQ(atTheMargin(justifiedTop), kRows);
  EXPECT_LT(atTheMargin(raggedTop), kRows - 2);
  // The verse's rows, pixel for pixel.
  const int h = view->lineHeight();
  const int width = raggedVerse.width();
  EXPECT_EQ(raggedVerse.copy(0, verseRow * h, width, 4 * h), justifiedVerse.copy(0, verseRow * h, width, 4 * h));
}

}  // namespace
