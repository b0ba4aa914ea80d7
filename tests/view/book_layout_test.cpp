// A hard-wrapped book shown as paragraphs, and as the file has it.
#include "book_view_fixture.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A DOS text wrapped at 64 columns: paragraphs of several lines, the first indented, CR LF.
std::string HardWrappedUtf8(int paragraphs) {
  const std::vector<std::string> words = {"капитан", "дочка", "метель", "степь", "кибитка", "ямщик", "буран",
                                          "вожатый", "крепость", "комендант", "тулуп", "заячий", "дорога",
                                          "ночлег", "умёт", "казак", "сани", "ветер"};
  return ::HardWrappedUtf8(words, paragraphs, 40);
}

class BookLayoutTest : public BookViewTest {
 protected:
  void loadIn(BookLayout layout, const std::string& utf8) {
    view->setBookLayout(layout);
    load(utf8);
  }
};

TEST_F(BookLayoutTest, AHardWrappedBookShowsParagraphsThatRewrapAtTheWindowsWidth) {
  const std::string file = HardWrappedUtf8(40);
  loadIn(BookLayout::Paragraphs, file);
  ASSERT_EQ(view->bookLayout(), BookLayout::Paragraphs);
  const std::string shown(view->text());
  // One line per paragraph, the line ends inside it joined by a blank.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 39);
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  EXPECT_EQ(shown.find("  "), std::string::npos) << "indents are not shown";
  const std::string fileAnsi = *ansiText(file);
  const std::size_t firstBreak = fileAnsi.find("\r\n");
  const std::string beforeBreak = fileAnsi.substr(5, firstBreak - 5);
  EXPECT_EQ(shown.substr(0, beforeBreak.size() + 1), beforeBreak + " ");

  // Wider, the same paragraphs take fewer lines; the lines end where the window does, not the file.
  view->resize(420, 300);
  const int narrowLines = view->lineCount();
  const int fileLines = static_cast<int>(std::count(fileAnsi.begin(), fileAnsi.end(), '\n'));
  view->resize(900, 300);
  const int wideLines = view->lineCount();
  EXPECT_LT(wideLines, narrowLines);
  EXPECT_LT(wideLines, fileLines);
  EXPECT_GT(view->lineIndex(1), static_cast<int>(beforeBreak.size())) << "the first line runs past the file's break";
}

// A display prepared on other threads shows only for the text and the characters it was made
// of: another text, or the same bytes read in another page, gets its own.
TEST_F(BookLayoutTest, APreparedDisplayShowsOnlyForTheTextAndCharactersItWasMadeOf) {
  // Capitals are box drawing in 866: read in the other page, the lines are pseudo-graphics.
  const std::shared_ptr<const std::string> first =
      ansiText(::HardWrappedUtf8({"КАПИТАН", "ДОЧКА", "МЕТЕЛЬ", "степь", "кибитка"}, 40, 40));
  const std::shared_ptr<const std::string> second = ansiText(HardWrappedUtf8(30));
  const auto ansi = SharedPageCharacters(TextCodePage::Windows1251);
  const auto oem = SharedPageCharacters(TextCodePage::Dos866);
  const auto shownAs = [](const std::string& text, const CharacterTable& characters) {
    const DisplayText display = ParagraphDisplay(text, characters);
    return display.sameAsFile() ? text : std::string(display.text());
  };
  ASSERT_TRUE(shownAs(*first, *ansi) != shownAs(*first, *oem));
  view->setBookLayout(BookLayout::Paragraphs);
  view->setPreparedDisplay(CBookView::prepareParagraphs(first, ansi));
  view->setText(first);
  EXPECT_TRUE(view->text() == shownAs(*first, *ansi));
  view->setPreparedDisplay(CBookView::prepareParagraphs(first, ansi));
  view->setText(second);
  EXPECT_TRUE(view->text() == shownAs(*second, *ansi));
  view->setPreparedDisplay(CBookView::prepareParagraphs(first, oem));
  view->setText(first);
  EXPECT_TRUE(view->text() == shownAs(*first, *ansi));
}

TEST_F(BookLayoutTest, AsInFileShowsTheFilesTextAndLinesAsAPlainViewDoes) {
  const std::string file = HardWrappedUtf8(40);
  load(file);  // a new view: the file's lines
  const std::string plainText(view->text());
  std::vector<int> plainStarts;
  for (int line = 0; line < view->lineCount(); ++line) {
    plainStarts.push_back(view->lineIndex(line));
  }
  view->setBookLayout(BookLayout::Paragraphs);
  EXPECT_NE(std::string(view->text()), plainText);
  view->setBookLayout(BookLayout::AsInFile);
  EXPECT_EQ(std::string(view->text()), *ansiText(file));
  std::vector<int> starts;
  for (int line = 0; line < view->lineCount(); ++line) {
    starts.push_back(view->lineIndex(line));
  }
  EXPECT_EQ(starts, plainStarts);
}

TEST_F(BookLayoutTest, SwitchingTheLayoutKeepsThePlaceInTheFileAtTheTop) {
  const std::string file = HardWrappedUtf8(60);
  loadIn(BookLayout::Paragraphs, file);
  for (const int line : {0, 7, 30, 55}) {
    view->setBookLayout(BookLayout::Paragraphs);
    view->ScrollToLine(line);
    const int fileTop = view->fileOffsetOf(view->firstVisibleChar());
    view->setBookLayout(BookLayout::AsInFile);
    const int top = view->firstVisibleLine();
    EXPECT_LE(view->lineIndex(top), fileTop) << line;
    EXPECT_TRUE(top + 1 >= view->lineCount() || view->lineIndex(top + 1) > fileTop) << line;
    // And back: the file's line that was at the top starts in the first line, at most a file's
    // line (two lines of this window) above the one left.
    view->setBookLayout(BookLayout::Paragraphs);
    const int expected = std::min(line, view->lineCount() - view->linesPerPage());
    EXPECT_LE(view->firstVisibleLine(), expected) << line;
    EXPECT_GE(view->firstVisibleLine(), expected - 2) << line;
    EXPECT_LE(view->firstVisibleChar(), view->positionOfFileOffset(fileTop)) << line;
  }
}

TEST_F(BookLayoutTest, PlacesInTheFileAndOnTheScreenMapBothWays) {
  const std::string file = HardWrappedUtf8(20);
  loadIn(BookLayout::Paragraphs, file);
  const std::string ansi = *ansiText(file);
  const std::string shown(view->text());
  for (int at = 0; at < static_cast<int>(shown.size()); ++at) {
    const int inFile = view->fileOffsetOf(at);
    const char c = shown[static_cast<std::size_t>(at)];
    if (c != ' ' && c != '\n') {
      ASSERT_EQ(ansi[static_cast<std::size_t>(inFile)], c) << at;
      ASSERT_EQ(view->positionOfFileOffset(inFile), at) << at;
    }
  }
  // A line end and the indent after it show where the next word does.
  const std::size_t lineEnd = ansi.find("\r\n");
  const int nextWord = view->positionOfFileOffset(static_cast<int>(lineEnd + 2));
  EXPECT_EQ(view->positionOfFileOffset(static_cast<int>(lineEnd)), nextWord);
  EXPECT_EQ(shown[static_cast<std::size_t>(nextWord) - 1], ' ');
}

TEST_F(BookLayoutTest, CopyAndFindWorkOnTheShownText) {
  const std::string file = HardWrappedUtf8(20);
  loadIn(BookLayout::Paragraphs, file);
  const std::string ansi = *ansiText(file);
  // The words on either side of the file's first line end.
  const std::size_t lineEnd = ansi.find("\r\n");
  const std::size_t lastWord = ansi.rfind(' ', lineEnd) + 1;
  const std::size_t nextEnd = ansi.find(' ', lineEnd);
  const std::string across = ansi.substr(lastWord, lineEnd - lastWord) + " " + ansi.substr(lineEnd + 2, nextEnd - lineEnd - 2);
  TextSearch search;
  search.what = across;
  ASSERT_TRUE(view->findText(search)) << "a search finds words across a joined line end";
  EXPECT_EQ(view->selectedText(), AnsiToQString(across));
  view->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), AnsiToQString(across));
}

// A large text is judged by a few stretches of it before it is laid out whole.
TEST_F(BookLayoutTest, ALargeHardWrappedBookShowsParagraphsAndALargeBookOfLongLinesItsFile) {
  const std::string wrapped = HardWrappedUtf8(18000);
  ASSERT_GT(ansiText(wrapped)->size(), 4u * 1024 * 1024);
  loadIn(BookLayout::Paragraphs, wrapped);
  EXPECT_EQ(std::count(view->text().begin(), view->text().end(), '\n'), 17999);

  // Lines of every length, one per paragraph.
  std::string longLines;
  for (int p = 0; p < 18000; ++p) {
    for (int w = 0; w < 20 + p * 37 % 200; ++w) {
      longLines += w == 0 ? "Слово" : " слово";
    }
    longLines += ".\r\n";
  }
  load(longLines);
  EXPECT_TRUE(view->text() == *ansiText(longLines)) << "lines that are paragraphs already stay";
}

TEST_F(BookLayoutTest, ATextWithoutParagraphsShowsItsOwnLinesEitherWay) {
  const std::string lines = "один\r\nдва\r\nтри\r\n";
  loadIn(BookLayout::Paragraphs, lines);
  EXPECT_EQ(std::string(view->text()), *ansiText(lines));
  EXPECT_EQ(view->fileOffsetOf(5), 5);
  EXPECT_EQ(view->positionOfFileOffset(9), 9);
}

// A new font size or width keeps the character that was at the top in the first line shown, in
// either layout, for a short text laid out at once and a long one whose page shows first.
struct KeptPlaceCase {
  BookLayout layout;
  int paragraphs;
};

class BookLayoutPlaceTest : public BookLayoutTest, public testing::WithParamInterface<KeptPlaceCase> {
 protected:
  // The first line shown holds the character; it is a blank line only where the text has one.
  void expectAtTheTop(int fileOffset, const char* step) {
    const int position = view->positionOfFileOffset(fileOffset);
    const int top = view->firstVisibleChar();  // before the lines are counted, as painted first
    EXPECT_LE(top, position) << step;
    EXPECT_NE(view->text()[static_cast<std::size_t>(top)], '\n') << step;
    const int line = view->firstVisibleLine();
    EXPECT_EQ(view->lineIndex(line), top) << step;
    EXPECT_TRUE(line + 1 >= view->lineCount() || view->lineIndex(line + 1) > position)
        << step << ": the top line ends at " << view->lineIndex(line + 1) << ", before " << position;
  }
};

TEST_P(BookLayoutPlaceTest, AFontOrWidthChangeKeepsTheCharacterAtTheTopInTheFirstLine) {
  const KeptPlaceCase param = GetParam();
  loadIn(param.layout, HardWrappedUtf8(param.paragraphs));
  // The middle of a paragraph past the middle of the text, not at a line's start.
  const std::string_view shown = view->text();
  const std::size_t paragraph = shown.find('\n', shown.size() * 3 / 5) + 1;
  const int middle = static_cast<int>(paragraph + (shown.find('\n', paragraph) - paragraph) / 2);
  view->scrollToChar(middle);
  if (param.layout == BookLayout::Paragraphs) {
    ASSERT_GT(view->firstVisibleChar(), static_cast<int>(paragraph)) << "the top line is inside the paragraph";
  }
  const int place = view->fileOffsetOf(view->firstVisibleChar());
  for (const double points : {12.0, 16.0, 11.0, 9.75, 7.5, 9.75}) {
    const int before = view->fileOffsetOf(view->firstVisibleChar());
    view->ApplyViewFont(monospaceFont(points), Qt::black);
    expectAtTheTop(before, "font");
    EXPECT_LE(view->fileOffsetOf(view->firstVisibleChar()), place);
  }
  for (const int width : {600, 300, 420}) {
    const int before = view->fileOffsetOf(view->firstVisibleChar());
    view->resize(width, 300);
    expectAtTheTop(before, "width");
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BookLayoutPlaceTest,
                         testing::Values(KeptPlaceCase{BookLayout::Paragraphs, 60}, KeptPlaceCase{BookLayout::AsInFile, 60},
                                         KeptPlaceCase{BookLayout::Paragraphs, 2600},
                                         KeptPlaceCase{BookLayout::AsInFile, 2600}),
                         [](const testing::TestParamInfo<KeptPlaceCase>& tested) {
                           return std::string(tested.param.layout == BookLayout::Paragraphs ? "Paragraphs" : "AsInFile") +
                                  (tested.param.paragraphs > 1000 ? "Long" : "Short");
                         });

}  // namespace
