// Wrapping of display lines over a table of known widths, without a font.
#include "view/line_layout.h"

#include <gtest/gtest.h>

#include <random>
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

// A text of words, blanks, tabs and breaks of every kind, drawn from a fixed seed.
std::string MixedText(std::size_t length, unsigned seed) {
  static const char* const pieces[] = {"a", "bb", "ccc", "dddd", "eeeeeeeeeeeeeeeeeeeeeeeeeeee", "\xc0\xe1\xe2",
                                       " ", "  ", "\t", "\r\n", "\n", "\r", "-"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::string text;
  while (text.size() < length) {
    text += pieces[pick(random)];
  }
  return text;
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

}  // namespace
