// Wrapping of display lines over a table of known widths, without a font; justified lines and
// words broken with a drawn hyphen.
#include "platform/codepage.h"
#include "view/line_layout.h"
#include "view/page_layout.h"
#include "view/paragraph_widths.h"
#include "view/parallel_line_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>
#include <ostream>

namespace {

constexpr std::int32_t kCharWidth = 10;

// Every character kCharWidth wide; tabs stop every four characters.
AdvanceTable EvenTable() {
  std::array<std::int32_t, 256> widths{};
  widths.fill(kCharWidth);
  return AdvanceTable(widths, 4 * kCharWidth);
}

// Widths from 5 to 17 units, so that lines fill unevenly.
AdvanceTable UnevenTable() {
  std::array<std::int32_t, 256> widths{};
  for (std::size_t byte = 0; byte < widths.size(); ++byte) {
    widths[byte] = static_cast<std::int32_t>(5 + (byte * 7) % 13);
  }
  return AdvanceTable(widths, 40);
}

std::vector<std::string> Lines(const LineLayout& layout) {
  std::vector<std::string> lines;
  for (int line = 0; line < layout.lineCount(); ++line) {
    lines.emplace_back(layout.text().substr(static_cast<std::size_t>(layout.lineStart(line)),
                                            static_cast<std::size_t>(layout.lineEnd(line) - layout.lineStart(line))));
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

struct WrapCase {
  const char* name;
  std::string text;
  int widthInChars;
  std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class LineLayoutWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(LineLayoutWrap, GivesTheExpectedLines) {
  const WrapCase& wrap = GetParam();
  const AdvanceTable table = EvenTable();
  LineLayout layout;
  layout.layOut(wrap.text, table, wrap.widthInChars * kCharWidth);
  EXPECT_EQ(Lines(layout), wrap.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineLayoutWrap,
    testing::Values(
        WrapCase{"EmptyTextIsOneEmptyLine", "", 5, {""}},
        WrapCase{"ShortParagraph", "abc", 5, {"abc"}},
        WrapCase{"ExactFitStaysOnOneLine", "abcde", 5, {"abcde"}},
        WrapCase{"WordMovesWhole", "ab cd ef", 5, {"ab cd ", "ef"}},
        WrapCase{"BlanksHangPastTheWidth", "ab      cd", 5, {"ab      ", "cd"}},
        WrapCase{"LongWordBreaksInside", "abcdefgh", 5, {"abcde", "fgh"}},
        WrapCase{"LongWordAfterAShortOne", "ab abcdefghijk", 5, {"ab ", "abcde", "fghij", "k"}},
        WrapCase{"CrLfEndsAParagraph", "a\r\nb", 5, {"a\r\n", "b"}},
        WrapCase{"CrAndLfAloneEndParagraphs", "a\rb\nc", 5, {"a\r", "b\n", "c"}},
        WrapCase{"LfCrIsTwoBreaks", "a\n\rb", 5, {"a\n", "\r", "b"}},
        WrapCase{"BreakAtTheEndGivesAnEmptyLastLine", "a\r\n", 5, {"a\r\n", ""}},
        WrapCase{"EmptyParagraphs", "\n\r\n\r", 5, {"\n", "\r\n", "\r", ""}},
        WrapCase{"WrapStartsAfreshAtEachParagraph", "abcdef\r\nabcdef", 5, {"abcde", "f\r\n", "abcde", "f"}},
        WrapCase{"TabRunsToTheNextStop", "a\tb", 5, {"a\tb"}},
        WrapCase{"WordAfterATabMovesWhole", "a\tbc", 5, {"a\t", "bc"}},
        WrapCase{"EveryLineHoldsAtLeastOneCharacter", "abc", 0, {"a", "b", "c"}}),
    [](const testing::TestParamInfo<WrapCase>& testInfo) { return std::string(testInfo.param.name); });

// Short lines are not wrapped character by character but measured whole: a line of narrow and
// wide letters that fills the width exactly stays one line, one unit more wraps, and a control
// character wider than every letter still counts.
TEST(LineLayoutShortLines, WrapByTheirWholeWidth) {
  std::array<std::int32_t, 256> widths{};
  widths.fill(kCharWidth);
  widths['W'] = 3 * kCharWidth;
  widths['w'] = 3 * kCharWidth + 1;
  widths[0x01] = 4 * kCharWidth;
  const AdvanceTable table(widths, 4 * kCharWidth);
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaW\naaaaa\n", {"aaW\n", "aaaaa\n", ""}},
      {"aaw\n", {"aa", "w\n", ""}},
      {"a aw\r\nb", {"a ", "aw\r\n", "b"}},
      {"a\x01" "a\n", {"a\x01", "a\n", ""}},
  };
  for (const auto& c : cases) {
    LineLayout layout;
    layout.layOut(c.text, table, 5 * kCharWidth);
    EXPECT_EQ(Lines(layout), c.lines) << c.text;
  }
}

// Pieces drawn from a fixed seed until the text is that long.
std::string TextOfPieces(std::span<const char* const> pieces, std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  while (text.size() < length) {
    text += pieces[pick(random)];
  }
  return text;
}

// A text of words, blanks, tabs and breaks of every kind.
std::string MixedText(std::size_t length, unsigned seed) {
  static const char* const pieces[] = {"a", "bb", "ccc", "dddd", "eeeeeeeeeeeeeeeeeeeeeeeeeeee", "\xc0\xe1\xe2",
                                       " ", "  ", "\t", "\r\n", "\n", "\r", "-"};
  return TextOfPieces(pieces, length, seed);
}

std::int64_t Width(const AdvanceTable& table, std::string_view line) {
  std::int64_t x = 0;
  for (char c : line) {
    x += table.advanceAt(static_cast<unsigned char>(c), x);
  }
  return x;
}

// The laws of the wrap, checked line by line: no line is wider than the width unless it is one
// character; a line breaks inside a word only when that word fills the whole line; and no line
// could have taken the next word (or the next character of a long word) as well.
TEST(LineLayoutLaws, HoldForMixedTextsAtManyWidths) {
  const AdvanceTable table = UnevenTable();
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::string text = MixedText(3000, seed);
    for (std::int64_t width : {1, 30, 77, 160, 400}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " width " + std::to_string(width));
      LineLayout layout;
      layout.layOut(text, table, width);
      ASSERT_EQ(layout.lineStart(0), 0);
      for (int line = 0; line < layout.lineCount(); ++line) {
        const int start = layout.lineStart(line);
        const int contentEnd = layout.lineContentEnd(line);
        const int end = layout.lineEnd(line);
        ASSERT_LE(start, contentEnd);
        ASSERT_LE(contentEnd, end);
        std::string_view content = std::string_view(text).substr(static_cast<std::size_t>(start),
                                                                 static_cast<std::size_t>(contentEnd - start));
        ASSERT_EQ(content.find_first_of("\r\n"), std::string_view::npos);
        const bool lastLine = line + 1 == layout.lineCount();
        const bool wrapped = !lastLine && contentEnd == end;
        if (wrapped) {
          ASSERT_GT(end, start) << "a wrapped line is never empty";
        }
        std::string_view ink = content;
        while (!ink.empty() && IsBlank(ink.back())) {
          ink.remove_suffix(1);
        }
        if (ink.size() > 1) {
          EXPECT_LE(Width(table, ink), width) << "line " << line;
        }
        if (!wrapped) {
          continue;
        }
        const char lastChar = text[static_cast<std::size_t>(end - 1)];
        const char nextChar = text[static_cast<std::size_t>(end)];
        ASSERT_FALSE(IsBreak(nextChar));
        const bool splitsAWord = !IsBlank(lastChar) && !IsBlank(nextChar);
        if (splitsAWord) {
          EXPECT_EQ(content.find_first_of(" \t"), std::string_view::npos)
              << "line " << line << " splits a word although it holds a blank";
          EXPECT_GT(Width(table, std::string(content) + nextChar), width) << "line " << line;
        } else {
          std::size_t wordEnd = static_cast<std::size_t>(end);
          while (wordEnd < text.size() && !IsBlank(text[wordEnd]) && !IsBreak(text[wordEnd])) {
            ++wordEnd;
          }
          const std::string joined = std::string(content) + text.substr(static_cast<std::size_t>(end),
                                                                        wordEnd - static_cast<std::size_t>(end));
          EXPECT_GT(Width(table, joined), width) << "line " << line << " could have held the next word";
        }
      }
    }
  }
}

// Laid out in pieces of any size the text gives the same lines as laid out at once, also when a
// piece ends between the CR and the LF of a break.
TEST(LineLayoutPieces, GiveTheSameLinesAsTheWholeText) {
  const AdvanceTable table = UnevenTable();
  const std::string text = MixedText(5000, 9);
  LineLayout whole;
  whole.layOut(text, table, 120);
  for (std::size_t piece : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    LineLayout pieces;
    pieces.reset(text, table, 120);
    for (std::size_t end = piece; end < text.size() + piece; end += piece) {
      pieces.extend(end);
    }
    EXPECT_EQ(Lines(pieces), Lines(whole)) << "pieces of " << piece;
  }
}

// Paragraphs without tabs or control characters, which are wrapped a line at a time when they are
// there whole: indents, runs of blanks, words longer than the line and one-letter paragraphs.
std::string PlainParagraphs(std::size_t length, unsigned seed) {
  static const char* const pieces[] = {"a", "bb", "ccc", "dddd", "eeeeeeeeeeeeeeeeeeeeeeeeeeee", "\xc0\xe1\xe2",
                                       " ", " ", " ", "   ", "\r\n", "\n", "\r", "\n\n", "-", "W"};
  return TextOfPieces(pieces, length, seed);
}

// A paragraph there whole gives the lines that the wrap character by character gives (a text
// laid out one character at a time never has a whole paragraph before it), and only paragraphs
// that fit whole count as fitted.
TEST(LineLayoutPieces, WholeParagraphsWrapAsCharacterByCharacter) {
  std::array<std::int32_t, 256> widths{};
  for (std::size_t byte = 0; byte < widths.size(); ++byte) {
    widths[byte] = static_cast<std::int32_t>(5 + (byte * 7) % 13);
  }
  widths['-'] = 1;
  widths['W'] = 90;
  const AdvanceTable table(widths, 40);
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const std::string text = PlainParagraphs(4000, seed);
    for (std::int64_t width : {1, 9, 30, 77, 89, 90, 160, 400, 2000}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " width " + std::to_string(width));
      LineLayout whole;
      whole.layOut(text, table, width);
      LineLayout byCharacter;
      byCharacter.reset(text, table, width);
      for (std::size_t end = 1; end <= text.size(); ++end) {
        byCharacter.extend(end);
      }
      ASSERT_EQ(Lines(whole), Lines(byCharacter));
      std::size_t fitted = 0;
      for (std::size_t start = 0; start < text.size();) {
        const std::size_t stop = std::min(text.find_first_of("\r\n", start), text.size());
        if (stop < text.size() && Width(table, std::string_view(text).substr(start, stop - start)) <= width) {
          fitted += stop - start;
        }
        start = stop + 1;
      }
      EXPECT_EQ(whole.fittedChars(), fitted);
    }
  }
}

TEST(LineLayoutPositions, LineFromCharAndXFollowTheLines) {
  const AdvanceTable table = EvenTable();
  const std::string text = "ab cd ef\r\nxyz";
  LineLayout layout;
  layout.layOut(text, table, 5 * kCharWidth);
  ASSERT_EQ(Lines(layout), (std::vector<std::string>{"ab cd ", "ef\r\n", "xyz"}));
  const struct {
    int position;
    int line;
  } owners[] = {{-5, 0}, {0, 0}, {5, 0}, {6, 1}, {8, 1}, {9, 1}, {10, 2}, {13, 2}, {100, 2}};
  for (const auto& owner : owners) {
    EXPECT_EQ(layout.lineFromChar(owner.position), owner.line) << "position " << owner.position;
  }
  EXPECT_EQ(layout.lineContentEnd(1), 8);
  EXPECT_EQ(layout.xOf(1, 7), kCharWidth);
  EXPECT_EQ(layout.xOf(1, 9), 2 * kCharWidth) << "the break has no width";
  // Clicks left of a character's middle land before it, right of it after it.
  EXPECT_EQ(layout.positionAtX(2, 0), 10);
  EXPECT_EQ(layout.positionAtX(2, kCharWidth / 2 - 1), 10);
  EXPECT_EQ(layout.positionAtX(2, kCharWidth / 2), 11);
  EXPECT_EQ(layout.positionAtX(2, 100 * kCharWidth), 13);
  EXPECT_EQ(layout.positionAtX(1, 100 * kCharWidth), 8) << "not past the paragraph break";
}

// ---- justified and hyphenated lines ------------------------------------------------------

// Fills every paragraph but those that start with '#'; words break at the points of its table
// (by their UTF-8 form), or, with everywhere set, between any two letters but the first and last.
class TableFill : public LineFill {
 public:
  std::map<std::string, std::vector<int>> points;
  bool everywhere = false;

  // The Russian letters of code page 1251.
  TableFill() {
    for (std::size_t b = 0xC0; b < 256; ++b) {
      m_letters[b] = true;
    }
    m_letters[0xA8] = m_letters[0xB8] = true;
  }

  bool fills(std::string_view text, std::size_t start) const override {
    return start >= text.size() || text[start] != '#';
  }
  std::uint64_t hyphenPoints(std::string_view word) const override {
    std::uint64_t bits = 0;
    if (everywhere) {
      for (std::size_t k = 2; k + 2 <= word.size(); ++k) {
        bits |= std::uint64_t{1} << k;
      }
      return bits;
    }
    const auto found = points.find(AnsiToUtf8(word));
    if (found != points.end()) {
      for (const int k : found->second) {
        bits |= std::uint64_t{1} << k;
      }
    }
    return bits;
  }
};

// The lines as UTF-8, a '-' after each one the layout hyphenated.
std::vector<std::string> HyphenatedLines(const LineLayout& layout) {
  std::vector<std::string> lines;
  for (int line = 0; line < layout.lineCount(); ++line) {
    const auto start = static_cast<std::size_t>(layout.lineStart(line));
    const auto end = static_cast<std::size_t>(layout.lineEnd(line));
    lines.push_back(AnsiToUtf8(layout.text().substr(start, end - start)) + (layout.hyphenated(line) ? "-" : ""));
  }
  return lines;
}

struct BreakCase {
  const char* name;
  const char* text;
  int widthInChars;
  std::map<std::string, std::vector<int>> points;
  std::vector<std::string> lines;  // a trailing '-' is the hyphen drawn, not in the text
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class HyphenatedWrap : public testing::TestWithParam<BreakCase> {};

TEST_P(HyphenatedWrap, BreaksTheWordThatDoesNotFit) {
  const BreakCase& c = GetParam();
  const AdvanceTable table = EvenTable();
  TableFill fill;
  fill.points = c.points;
  const std::string text = Utf8ToAnsi(c.text);
  LineLayout layout;
  layout.layOut(text, table, c.widthInChars * kCharWidth, &fill);
  EXPECT_EQ(HyphenatedLines(layout), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HyphenatedWrap,
    testing::Values(
        BreakCase{"AtTheLastPointThatFitsWithItsHyphen", "аа вгдежз ии", 7, {{"вгдежз", {2, 3, 4}}},
                  {"аа вгд-", "ежз ии"}},
        BreakCase{"NoPointFitsTheWordMovesWhole", "аа вгдежз ии", 7, {{"вгдежз", {4}}}, {"аа ", "вгдежз ", "ии"}},
        BreakCase{"NoPointsTheWordMovesWhole", "аа вгдежз", 7, {}, {"аа ", "вгдежз"}},
        BreakCase{"AfterAHyphenOfTheTextWithoutAnother", "аа бв-где", 6, {}, {"аа бв-", "где"}},
        BreakCase{"PunctuationGoesWithItsWord", "аа «вгдежз»", 7, {{"вгдежз", {2, 3}}}, {"аа «вг-", "дежз»"}},
        BreakCase{"TheSecondWordOfACompound", "а северо-западный", 13, {{"западный", {2, 5}}},
                  {"а северо-за-", "падный"}},
        BreakCase{"EveryLineOfAParagraph", "а бвгдеж бвгдеж бвгдеж", 7, {{"бвгдеж", {2, 3, 4}}},
                  {"а бвгд-", "еж бвг-", "деж бв-", "гдеж"}},
        BreakCase{"AnUnfilledParagraphKeepsItsWords", "#а вгдежз", 7, {{"вгдежз", {2, 3}}}, {"#а ", "вгдежз"}},
        BreakCase{"LatinWordsStayWhole", "aa bcdefg", 7, {{"bcdefg", {2, 3}}}, {"aa ", "bcdefg"}},
        BreakCase{"AWordLongerThanALineBreaksAsBefore", "вгдежзий", 5, {{"вгдежзий", {2, 3}}},
                  {"вгдеж", "зий"}},
        BreakCase{"TheNextParagraphStartsAfresh", "аа вгдежз\nаа", 7, {{"вгдежз", {3}}},
                  {"аа вгд-", "ежз\n", "аа"}}));

// Whatever the width, a justified line's last word ends at the width to the unit (its hyphen
// with it), the gaps between its words widen evenly and nothing else moves; a paragraph's last
// line and the lines of an unfilled paragraph are not justified; every character of the text
// shows once, the hyphens being none of them.
TEST(JustifiedLines, FillTheWidthExactlyButAParagraphsLastLine) {
  const AdvanceTable table = UnevenTable();
  TableFill fill;
  fill.everywhere = true;
  const std::vector<std::string> words = {"а", "по", "слово", "длинное", "переносится", "«кавычки»,", "и", "—"};
  std::mt19937 random(7);
  std::string text;
  for (int paragraph = 0; paragraph < 60; ++paragraph) {
    if (paragraph % 5 == 4) {
      text += "#";
    }
    const int count = 1 + static_cast<int>(random() % 40);
    for (int w = 0; w < count; ++w) {
      text += (w > 0 ? (random() % 9 == 0 ? "  " : " ") : "") + Utf8ToAnsi(words[random() % words.size()]);
    }
    text += paragraph % 3 == 0 ? "\r\n" : "\n";
  }
  for (const std::int64_t width : {60, 133, 250, 401, 777}) {
    SCOPED_TRACE("width " + std::to_string(width));
    LineLayout layout;
    layout.layOut(text, table, width, &fill);
    std::string shown;
    int justified = 0;
    for (int line = 0; line < layout.lineCount(); ++line) {
      const int start = layout.lineStart(line);
      const int end = layout.lineContentEnd(line);
      shown += text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(layout.lineEnd(line) - start));
      const std::string_view content = std::string_view(text).substr(static_cast<std::size_t>(start),
                                                                     static_cast<std::size_t>(end - start));
      std::size_t ink = content.size();
      while (ink > 0 && IsBlank(content[ink - 1])) {
        --ink;
      }
      const bool gaps = content.substr(0, ink).find(' ') != std::string_view::npos;
      const bool lastOfParagraph = line + 1 == layout.lineCount() || end != layout.lineEnd(line);
      const bool unfilled = text[static_cast<std::size_t>(ParagraphStartBefore(text, static_cast<std::size_t>(start)))] == '#';
      ASSERT_EQ(layout.justified(line), !lastOfParagraph && !unfilled) << "line " << line;
      if (layout.hyphenated(line)) {
        ASSERT_FALSE(unfilled);
        ASSERT_FALSE(IsBlank(text[static_cast<std::size_t>(end) - 1]));
        ASSERT_FALSE(IsBlank(text[static_cast<std::size_t>(end)]));
      }
      std::vector<std::int64_t> xs;
      layout.positionsOf(line, xs);
      ASSERT_EQ(xs.size(), content.size() + 1);
      std::int64_t added = 0;
      for (std::size_t k = 0; k < content.size(); ++k) {
        ASSERT_EQ(layout.xOf(line, start + static_cast<int>(k)), xs[k]);
        const std::int64_t widened = xs[k + 1] - xs[k] - table.width(static_cast<unsigned char>(content[k]));
        if (widened != 0) {
          ASSERT_TRUE(layout.justified(line));
          ASSERT_EQ(content[k], ' ') << "only a gap between words widens";
          ASSERT_TRUE(k > 0 && content[k - 1] != ' ' && k < ink);
        }
        added += widened;
      }
      const std::int64_t hyphen = layout.hyphenated(line) ? table.width('-') : 0;
      if (layout.justified(line) && gaps) {
        ++justified;
        EXPECT_EQ(xs[ink] + hyphen, width) << "line " << line;
      } else {
        EXPECT_EQ(added, 0) << "line " << line;
      }
      if (ink > 1) {
        EXPECT_LE(xs[ink] - added + hyphen, width) << "line " << line << " is wider than the width";
      }
    }
    EXPECT_EQ(shown, text);
    EXPECT_GT(justified, 10);
  }
}

// Laid out in pieces, on threads, or as a page from a paragraph's start, the lines and their
// hyphens are those of the whole text at once.
TEST(JustifiedLines, PiecesAndPagesGiveTheWholeLayoutsLines) {
  const AdvanceTable table = UnevenTable();
  TableFill fill;
  fill.everywhere = true;
  std::string text;
  std::mt19937 random(3);
  const std::string words[] = {Utf8ToAnsi("переносится"), Utf8ToAnsi("слово"), Utf8ToAnsi("и"), "#"};
  for (int i = 0; i < 20000; ++i) {
    text += words[random() % 4];
    text += random() % 17 == 0 ? (random() % 2 == 0 ? "\r\n" : "\n") : " ";
  }
  LineLayout whole;
  whole.layOut(text, table, 300, &fill);
  const std::vector<std::string> lines = HyphenatedLines(whole);
  ASSERT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.back() == '-'; }),
            lines.end());
  for (const std::size_t piece : {1u, 5u, 333u}) {
    LineLayout pieces;
    pieces.reset(text, table, 300, 0, &fill);
    for (std::size_t end = piece; end < text.size() + piece; end += piece) {
      pieces.extend(end);
    }
    EXPECT_EQ(HyphenatedLines(pieces), lines) << "pieces of " << piece;
  }
  LineLayout parallel;
  ASSERT_TRUE(LayOutInParallel(parallel, text, table, 300, 4, nullptr, 2048, &fill));
  EXPECT_EQ(HyphenatedLines(parallel), lines);
  for (int line = 0; line < whole.lineCount(); ++line) {
    ASSERT_EQ(parallel.justified(line), whole.justified(line)) << "line " << line;
  }
  const std::size_t top = text.size() / 2;
  const PageLayout page = LayOutPage(text, table, 300, top, 10, 11, &fill);
  const int first = whole.lineFromChar(page.lines.lineStart(0));
  for (int line = 0; line + 1 < page.lines.lineCount(); ++line) {
    ASSERT_EQ(page.lines.lineStart(line), whole.lineStart(first + line));
    ASSERT_EQ(page.lines.hyphenated(line), whole.hyphenated(first + line));
    ASSERT_EQ(page.lines.justified(line), whole.justified(first + line));
  }
}

// Paragraph widths measured once give every width the lines and the fitted share that measuring
// each paragraph anew gives: plain, justified and hyphenated, whole and on several threads.
TEST(MeasuredParagraphs, GiveTheLinesOfALayoutWithoutThem) {
  const AdvanceTable table = UnevenTable();
  TableFill fill;
  fill.everywhere = true;
  const std::string long1 = Utf8ToAnsi("переносится "), long2 = Utf8ToAnsi("слово ");
  const char* const words[] = {long1.c_str(), long1.c_str(), long2.c_str(), long2.c_str(), " ", "# ", "\t",
                               "\r\n", "\n", "\r"};
  const std::string texts[] = {MixedText(6000, 3), PlainParagraphs(6000, 4), TextOfPieces(words, 30000, 5)};
  for (const std::string& text : texts) {
    const ParagraphWidths widths(text, table, 3);
    ASSERT_GT(widths.count(), 0u);
    for (const LineFill* lineFill : {static_cast<const LineFill*>(nullptr), static_cast<const LineFill*>(&fill)}) {
      // Some widths a paragraph fills exactly.
      for (std::int64_t width : {std::int64_t{1}, std::int64_t{30}, std::int64_t{77}, std::int64_t{160},
                                 std::int64_t{400}, std::int64_t{5000}, std::int64_t{widths[1].width},
                                 std::int64_t{widths[widths.count() / 2].width}}) {
        SCOPED_TRACE("width " + std::to_string(width) + (lineFill != nullptr ? " justified" : ""));
        LineLayout plain;
        plain.layOut(text, table, width, lineFill);
        LineLayout measured;
        measured.reset(text, table, width, 0, lineFill, &widths);
        measured.extend(text.size());
        ASSERT_EQ(HyphenatedLines(measured), HyphenatedLines(plain));
        EXPECT_EQ(measured.fittedChars(), plain.fittedChars());
        // Extended a stretch at a time, some of them ending between a CR and its LF.
        LineLayout strided;
        strided.reset(text, table, width, 0, lineFill, &widths);
        for (std::size_t at = 0; at < text.size();) {
          at = std::min(text.size(), at + 97);
          strided.extend(at);
        }
        ASSERT_EQ(HyphenatedLines(strided), HyphenatedLines(plain)) << "extended in stretches";
        LineLayout parallel;
        ASSERT_TRUE(LayOutInParallel(parallel, text, table, width, 3, nullptr, 700, lineFill, &widths));
        ASSERT_EQ(HyphenatedLines(parallel), HyphenatedLines(plain));
        for (int line = 0; line < plain.lineCount(); ++line) {
          ASSERT_EQ(parallel.justified(line), plain.justified(line)) << "line " << line;
        }
      }
    }
  }
}

// Widths are the text's in one table: another table, or another text of the same length, is not
// theirs; a text's last paragraph, with no break after it, and paragraphs with tabs are not measured.
TEST(MeasuredParagraphs, BelongToTheirTextAndTable) {
  const AdvanceTable table = UnevenTable();
  const std::string text = "ab cd\r\ne\tf\n\nghi\rjk";
  const ParagraphWidths widths(text, table);
  ASSERT_EQ(widths.count(), 2u);
  EXPECT_EQ(widths[0].start, 0u);
  EXPECT_EQ(widths[0].end, 5u);
  EXPECT_EQ(widths[0].width, static_cast<std::uint32_t>(Width(table, "ab cd")));
  EXPECT_EQ(widths[1].start, 12u);
  EXPECT_EQ(widths[1].end, 15u);
  EXPECT_EQ(widths.firstFrom(1), 1u);
  EXPECT_EQ(widths.firstFrom(16), 2u);
  EXPECT_TRUE(widths.measures(text, table));
  std::array<std::int32_t, 256> other = table.widths();
  other['z'] += 1;
  EXPECT_FALSE(widths.measures(text, AdvanceTable(other, table.tabStop())));
  EXPECT_TRUE(widths.measures(text, AdvanceTable(table.widths(), table.tabStop() + 1)));
  const std::string copy = text;
  EXPECT_FALSE(widths.measures(copy, table));
  EXPECT_FALSE(widths.measures(std::string_view(text).substr(0, text.size() - 1), table));
}

// A click lands on the character drawn there, in the widened gaps too.
TEST(JustifiedLines, PositionsFollowTheWidenedGaps) {
  const AdvanceTable table = EvenTable();
  TableFill fill;
  const std::string text = Utf8ToAnsi("аа бб вв гггггггг");
  LineLayout layout;
  layout.layOut(text, table, 10 * kCharWidth, &fill);
  ASSERT_EQ(HyphenatedLines(layout), (std::vector<std::string>{"аа бб вв ", "гггггггг"}));
  ASSERT_TRUE(layout.justified(0));
  // 8 characters over 10: each of the two gaps one character wider.
  EXPECT_EQ(layout.xOf(0, 3), 4 * kCharWidth);
  EXPECT_EQ(layout.xOf(0, 6), 8 * kCharWidth);
  EXPECT_EQ(layout.xOf(0, 8), 10 * kCharWidth);
  EXPECT_EQ(layout.positionAtX(0, 4 * kCharWidth - 1), 3);
  EXPECT_EQ(layout.positionAtX(0, 4 * kCharWidth + kCharWidth / 2), 4);
  EXPECT_EQ(layout.positionAtX(0, 2 * kCharWidth + kCharWidth / 2), 2) << "the widened gap is the blank's";
  EXPECT_FALSE(layout.justified(1));
  EXPECT_EQ(layout.xOf(1, 13), 4 * kCharWidth);
}

}  // namespace
