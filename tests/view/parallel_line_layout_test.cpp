// The layout wrapped in pieces on several threads, and the page laid out alone, against the
// serial layout of the whole text.
#include "view/page_layout.h"
#include "view/parallel_line_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int> Starts(const LineLayout& layout) {
  std::vector<int> starts;
  for (int line = 0; line < layout.lineCount(); ++line) {
    starts.push_back(layout.lineStart(line));
  }
  return starts;
}

// Widths of 1 to 40 units drawn from the seed, so that every font lays out differently.
AdvanceTable RandomTable(std::mt19937& random) {
  std::uniform_int_distribution<std::int32_t> width(1, 40);
  std::array<std::int32_t, 256> widths{};
  for (auto& w : widths) {
    w = width(random);
  }
  return AdvanceTable(widths, std::uniform_int_distribution<std::int32_t>(1, 200)(random));
}

// Words short and far longer than a line, blanks, tabs and paragraph ends of every kind, in a
// mix that changes from seed to seed (some texts with one kind of break only).
std::string RandomText(std::mt19937& random, std::size_t length) {
  static const char* const breaks[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n", "\r\n\r\n"};
  const int breakKinds = std::uniform_int_distribution<int>(1, 6)(random);
  const int breakEvery = std::uniform_int_distribution<int>(2, 60)(random);
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> wordLength(1, 12);
  std::uniform_int_distribution<int> letter(0, 255);
  std::string text;
  while (text.size() < length) {
    const int k = kind(random);
    if (k < 100 / breakEvery) {
      text += breaks[std::uniform_int_distribution<int>(0, breakKinds - 1)(random)];
    } else if (k < 80) {
      for (int i = k < 3 ? 300 : wordLength(random); i > 0; --i) {
        char c = static_cast<char>(letter(random));
        text.push_back(c == '\r' || c == '\n' || c == ' ' || c == '\t' ? 'x' : c);
      }
    } else {
      text += k < 95 ? " " : k < 98 ? "  " : "\t";
    }
  }
  text.resize(length);
  return text;
}

TEST(ParallelLineLayout, GivesTheSerialLinesForRandomTextsWidthsFontsAndThreads) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    const AdvanceTable table = RandomTable(random);
    const std::string text = RandomText(random, std::uniform_int_distribution<std::size_t>(0, 20000)(random));
    const std::int64_t width = std::uniform_int_distribution<std::int64_t>(0, 3000)(random);
    const int threads = std::uniform_int_distribution<int>(1, 9)(random);
    const std::size_t minPiece = std::uniform_int_distribution<std::size_t>(1, 4000)(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(text.size()) + " characters at width " +
                 std::to_string(width) + " on " + std::to_string(threads) + " threads, pieces of " +
                 std::to_string(minPiece));
    LineLayout serial;
    serial.layOut(text, table, width);
    LineLayout parallel;
    ASSERT_TRUE(LayOutInParallel(parallel, text, table, width, threads, nullptr, minPiece));
    ASSERT_EQ(Starts(parallel), Starts(serial));
    ASSERT_EQ(parallel.end(), text.size());
  }
}

// Every share of the text begins at a break of another kind: a CR LF across the cut, an LF just
// after it, a CR alone, a CR just before it.
TEST(ParallelLineLayout, CutsNeverPartACrFromItsLf) {
  std::array<std::int32_t, 256> widths{};
  widths.fill(10);
  const AdvanceTable table(widths, 40);
  for (const char* aroundCut : {"\r|\n", "|\r\n", "\r\n|", "\r|x", "|\r", "\n|\r", "\r|\r\n", "|\n", "x|\n"}) {
    for (int pieces : {2, 3, 5, 8}) {
      const std::size_t length = 4000;
      std::string text(length, 'w');
      for (std::size_t i = 7; i < length; i += 13) {
        text[i] = ' ';
      }
      const std::size_t share = length / static_cast<std::size_t>(pieces);
      const std::string around = aroundCut;
      const std::size_t bar = around.find('|');
      const std::string marks = around.substr(0, bar) + around.substr(bar + 1);
      for (int k = 1; k < pieces; ++k) {
        text.replace(share * static_cast<std::size_t>(k) - bar, marks.size(), marks);
      }
      LineLayout serial;
      serial.layOut(text, table, 300);
      LineLayout parallel;
      ASSERT_TRUE(LayOutInParallel(parallel, text, table, 300, pieces, nullptr, share));
      EXPECT_EQ(Starts(parallel), Starts(serial)) << "around the cut: " << testing::PrintToString(aroundCut)
                                                  << ", " << pieces << " pieces";
    }
  }
}

TEST(ParallelLineLayout, StopsWhenCancelled) {
  std::mt19937 random(5);
  const AdvanceTable table = RandomTable(random);
  const std::string text = RandomText(random, 3'000'000);
  std::atomic<bool> cancel{true};
  LineLayout layout;
  EXPECT_FALSE(LayOutInParallel(layout, text, table, 500, 4, &cancel));
  EXPECT_FALSE(LayOutInParallel(layout, text, table, 500, 1, &cancel));
  cancel = false;
  EXPECT_TRUE(LayOutInParallel(layout, text, table, 500, 4, &cancel));
  EXPECT_EQ(layout.end(), text.size());
}

// Lines known to fit are worth fewer threads than the same lines to wrap; without widths every
// thread given is taken, and never more.
TEST(LayoutThreads, AreFewerForMeasuredLinesThatFit) {
  std::array<std::int32_t, 256> even{};
  even.fill(10);
  const AdvanceTable table(even, 80);
  std::string text;
  while (text.size() < 4 * 1024 * 1024) {
    text += "words of a line that fits in the window of any reader here\r\n";
  }
  const ParagraphWidths widths(text, table, 2);
  const int fitting = LayoutThreadsWorthIt(&widths, text.size(), 1000 * 10, 64);
  const int wrapped = LayoutThreadsWorthIt(&widths, text.size(), 20 * 10, 64);
  EXPECT_GE(fitting, 1);
  EXPECT_LT(fitting, wrapped);
  EXPECT_LT(wrapped, 64);
  EXPECT_EQ(LayoutThreadsWorthIt(&widths, text.size(), 20 * 10, wrapped - 1), wrapped - 1);
  EXPECT_EQ(LayoutThreadsWorthIt(nullptr, text.size(), 1000 * 10, 64), 64);
}

TEST(ParagraphStarts, AreFoundAfterEveryKindOfBreak) {
  const std::string text = "ab\r\ncd\ref\ngh\n\rij";
  //                        0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15
  EXPECT_EQ(NextParagraphStart(text, 0), 4u);
  EXPECT_EQ(NextParagraphStart(text, 2), 4u) << "on the CR of a CR LF";
  EXPECT_EQ(NextParagraphStart(text, 3), 4u);
  EXPECT_EQ(NextParagraphStart(text, 4), 7u);
  EXPECT_EQ(NextParagraphStart(text, 7), 10u);
  EXPECT_EQ(NextParagraphStart(text, 10), 13u);
  EXPECT_EQ(NextParagraphStart(text, 13), 14u) << "an LF CR is two breaks";
  EXPECT_EQ(NextParagraphStart(text, 14), text.size());
  EXPECT_EQ(ParagraphStartBefore(text, 0), 0u);
  EXPECT_EQ(ParagraphStartBefore(text, 3), 0u) << "the LF of a CR LF ends the paragraph before it";
  EXPECT_EQ(ParagraphStartBefore(text, 4), 4u);
  EXPECT_EQ(ParagraphStartBefore(text, 6), 4u);
  EXPECT_EQ(ParagraphStartBefore(text, 9), 7u);
  EXPECT_EQ(ParagraphStartBefore(text, 14), 14u);
  EXPECT_EQ(ParagraphStartBefore(text, 99), 14u);
}

// The page alone holds the same lines as the whole layout from its first line on, also at the end
// of the text, where the last page is full.
TEST(PageLayout, HoldsTheWholeLayoutsLinesFromTheTopCharacter) {
  std::mt19937 random(77);
  for (int round = 0; round < 200; ++round) {
    const AdvanceTable table = RandomTable(random);
    const std::string text = RandomText(random, std::uniform_int_distribution<std::size_t>(0, 30000)(random));
    const std::int64_t width = std::uniform_int_distribution<std::int64_t>(1, 2000)(random);
    const int perPage = std::uniform_int_distribution<int>(1, 60)(random);
    const int shown = perPage + std::uniform_int_distribution<int>(0, 1)(random);
    const std::size_t top = std::uniform_int_distribution<std::size_t>(0, text.size() + 3)(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", top " + std::to_string(top));
    LineLayout whole;
    whole.layOut(text, table, width);
    const PageLayout page = LayOutPage(text, table, width, top, perPage, shown);
    const int first = std::max(0, std::min(whole.lineFromChar(static_cast<int>(top)), whole.lineCount() - perPage));
    ASSERT_EQ(page.lines.lineStart(page.topLine), whole.lineStart(first));
    const int wholeLines = page.lines.end() < text.size() ? page.lines.lineCount() - 1 : page.lines.lineCount();
    ASSERT_GE(wholeLines - page.topLine, std::min(shown, whole.lineCount() - first));
    for (int i = 0; i < shown && first + i < whole.lineCount(); ++i) {
      ASSERT_EQ(page.lines.lineStart(page.topLine + i), whole.lineStart(first + i)) << "line " << i;
      ASSERT_EQ(page.lines.lineContentEnd(page.topLine + i), whole.lineContentEnd(first + i)) << "line " << i;
    }
  }
}

}  // namespace
