// Finding a text in a book: case, whole words, direction and the ends of the text.
#include "view/text_search.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <ostream>

namespace {

struct SearchCase {
  const char* name;
  std::string text;  // UTF-8, converted to code page 1251
  std::string what;  // UTF-8
  bool matchCase;
  bool wholeWord;
  bool down;
  int from;
  // Code page 1251 has one byte per character: the second word of "кот и Кот" starts at 6, while
  // in UTF-8 it would start at byte 10. No value means that no match is expected.
  std::optional<int> start;  // in characters of the 1251 text
};

// GoogleTest finds this function by argument lookup and prints the case name in place of the bytes
// of the struct.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class FindInTextCases : public testing::TestWithParam<SearchCase> {};

TEST_P(FindInTextCases, FindsWhereExpected) {
  const SearchCase& c = GetParam();
  TextSearch search;
  search.what = Utf8ToAnsi(c.what);
  search.matchCase = c.matchCase;
  search.wholeWord = c.wholeWord;
  search.down = c.down;
  const std::string text = Utf8ToAnsi(c.text);
  const std::optional<TextMatch> match = FindInText(text, search, c.from);
  // ASSERT ends the test on a mismatch, so c.start surely holds a value when it is read below.
  ASSERT_EQ(match.has_value(), c.start.has_value());
  if (match) {
    EXPECT_EQ(match->start, *c.start);
    EXPECT_EQ(match->end, *c.start + static_cast<int>(search.what.size()));
  }
}

// A search down accepts a match that starts at from, a search up does not: going up from 8 in "кот
// кот кот" gives 4, although a match starts at 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindInTextCases,
    testing::Values(
        SearchCase{"DownFromTheStart", "кот и Кот", "кот", false, false, true, 0, 0},
        SearchCase{"DownFromInsideAMatchFindsTheNext", "кот и Кот", "кот", false, false, true, 1, 6},
        SearchCase{"MatchCaseSkipsOtherCase", "Кот и кот", "кот", true, false, true, 0, 6},
        SearchCase{"IgnoringCaseFoldsCyrillic", "ПРИВЕТ", "привет", false, false, true, 0, 0},
        SearchCase{"IgnoringCaseFoldsYo", "ЁЛКА", "ёлка", false, false, true, 0, 0},
        SearchCase{"IgnoringCaseFoldsLatin", "Hello", "hELLO", false, false, true, 0, 0},
        SearchCase{"MatchCaseKeepsYoApart", "ЁЛКА", "ёлка", true, false, true, 0, std::nullopt},
        SearchCase{"WholeWordSkipsPartsOfWords", "котик кот", "кот", false, true, true, 0, 6},
        SearchCase{"WholeWordAcceptsPunctuation", "(кот),", "кот", false, true, true, 0, 1},
        SearchCase{"WholeWordRejectsDigitsAround", "1кот кот2", "кот", false, true, true, 0, std::nullopt},
        SearchCase{"DownDoesNotWrap", "кот и пёс", "кот", false, false, true, 1, std::nullopt},
        SearchCase{"UpFindsTheLastBefore", "кот кот кот", "кот", false, false, false, 8, 4},
        SearchCase{"UpSkipsAMatchAtTheStart", "кот кот", "кот", false, false, false, 4, 0},
        SearchCase{"UpDoesNotWrap", "пёс и кот", "кот", false, false, false, 6, std::nullopt},
        SearchCase{"UpFromPastTheEnd", "кот", "кот", false, false, false, 99, 0},
        SearchCase{"LongerThanTheText", "ко", "кот", false, false, true, 0, std::nullopt},
        SearchCase{"EmptySearchFindsNothing", "кот", "", false, false, true, 0, std::nullopt},
        SearchCase{"AtTheVeryEnd", "и кот", "кот", false, true, true, 0, 2}),
    [](const testing::TestParamInfo<SearchCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(IsWordByte, LettersAndDigitsOfTheCodePage) {
  // Ё and ё lie outside the unbroken run of Russian letters in code page 1251, so a plain range
  // check would miss them. The cast matters because these bytes are above 0x7F and char may be
  // signed.
  for (const char* word : {"a", "Z", "7", "ж", "Ё", "ё", "Я"}) {
    EXPECT_TRUE(IsWordByte(static_cast<unsigned char>(Utf8ToAnsi(word)[0]))) << word;
  }
  // The quote and the dash are also above 0x7F, so a high byte alone does not make a letter.
  for (const char* other : {" ", "-", ",", "\t", "«", "—"}) {
    EXPECT_FALSE(IsWordByte(static_cast<unsigned char>(Utf8ToAnsi(other)[0]))) << other;
  }
}

}  // namespace
