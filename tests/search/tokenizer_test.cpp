/*
 * Checks how 1251 text is cut into words and what comes back for each: a folded UTF-8 text, flags
 * and a byte range. The UTF-8 literals pass through Utf8ToAnsi on their way in, while stems and
 * endings come out as UTF-8 and compare with literals directly. Most expected stems are asked of
 * the tokenizer itself, so the tests hold relations between word forms and do not pin the
 * stemmer's exact output. The last test goes below the tokenizer, to the folding and the word test
 * of single bytes.
 */
#include "platform/codepage.h"
#include "search/russian_tokenizer.h"
#include "search/word_folding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One call of the tokenizer's callback. begin and end count bytes of the 1251 text, with end one
// past the last byte, while text is UTF-8, so its size need not equal end - begin.
struct Token {
  int flags;
  std::string text;
  int begin;
  int end;
};

std::vector<Token> Tokens(RussianTokenizer& tokenizer, const std::string& utf8,
                          RussianTokenizer::Mode mode = RussianTokenizer::Mode::Document) {
  std::vector<Token> tokens;
  const std::string ansi = Utf8ToAnsi(utf8);
  // The lambda captures nothing and reaches the vector through the void pointer. The token comes
  // with its size, so the copy does not count on a terminating zero.
  tokenizer.tokenize(ansi, mode, &tokens, [](void* out, int flags, const char* token, int size, int begin, int end) {
    static_cast<std::vector<Token>*>(out)->push_back(
        Token{flags, std::string(token, static_cast<std::size_t>(size)), begin, end});
    return 0;
  });
  return tokens;
}

std::string StemOf(RussianTokenizer& tokenizer, const std::string& utf8) {
  return tokenizer.stem(Utf8ToAnsi(utf8));
}

TEST(RussianTokenizer, FormsOfOneWordShareTheirStemAndOthersDoNot) {
  RussianTokenizer tokenizer;
  const std::vector<std::vector<std::string>> families = {
      {"книга", "книги", "книгой", "КНИГУ", "Книге"},
      {"читать", "читал", "читала", "ЧИТАЛИ"},
      {"ёлка", "Ёлки", "елкой", "ЕЛКУ"},
      {"красивый", "красивая", "красивого", "красивыми"},
      {"War", "war", "WAR"},
  };
  std::vector<std::string> stems;
  for (const auto& family : families) {
    const std::string first = StemOf(tokenizer, family.front());
    for (const auto& form : family) {
      EXPECT_EQ(StemOf(tokenizer, form), first) << form;
    }
    stems.push_back(first);
  }
  for (std::size_t i = 0; i < stems.size(); ++i) {
    // Starting at i + 1 compares each pair of families once: five stems make ten comparisons.
    for (std::size_t j = i + 1; j < stems.size(); ++j) {
      EXPECT_NE(stems[i], stems[j]);
    }
  }
  // One changed consonant is enough to make another word; the stemmer must not merge the two.
  EXPECT_NE(StemOf(tokenizer, "книга"), StemOf(tokenizer, "кника"));
  EXPECT_EQ(StemOf(tokenizer, "1812"), "1812");
}

TEST(RussianTokenizer, WordsEndAtSignsAndReportTheirPlaceInTheText) {
  RussianTokenizer tokenizer;
  // "Кто-то" is two words; «», the dash, the ellipsis of 1251 and digits stand apart.
  const auto tokens = Tokens(tokenizer, "«Кто-то» — пришёл… в 1812 г.");
  // Places are bytes of the 1251 text, one for each character: « is 0, Кто is 1 to 4, the hyphen
  // is 4, то is 5 to 7. Counted in UTF-8 bytes these numbers would not hold.
  const std::vector<std::pair<int, int>> places = {{1, 4}, {5, 7}, {11, 17}, {19, 20}, {21, 25}, {26, 27}};
  ASSERT_EQ(tokens.size(), places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(tokens[i].begin, places[i].first) << i;
    EXPECT_EQ(tokens[i].end, places[i].second) << i;
    EXPECT_EQ(tokens[i].flags, 0);
  }
  // The text has ё and the expected word е: folding comes before stemming, so both spellings give
  // one token.
  EXPECT_EQ(tokens[2].text, StemOf(tokenizer, "пришел"));
}

TEST(RussianTokenizer, EachWordGivesItsStemAndWhatTheStemLeavesOfIt) {
  RussianTokenizer tokenizer;
  const auto tokens = Tokens(tokenizer, "Ёжики и 1812");
  ASSERT_EQ(tokens.size(), 3U);  // one token a word: a position is a word
  const std::vector<std::string> texts = {StemOf(tokenizer, "ежики"), "и", "1812"};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].text, texts[i]) << i;
    EXPECT_EQ(tokens[i].flags, 0) << i;
  }
  // The folded word is its stem and its ending, for every form of a family.
  for (const char* word : {"Ёжики", "ЕЖОМ", "красные", "красный", "красная", "читали", "1812", "War", "и"}) {
    const RussianTokenizer::WordForm& form = tokenizer.form(Utf8ToAnsi(word));
    // AppendFoldedUtf8 adds to what the string holds, so each word needs a fresh one.
    std::string folded;
    AppendFoldedUtf8(Utf8ToAnsi(word), folded);
    ASSERT_TRUE(form.ending.empty() || form.ending[0] != RussianTokenizer::kWholeFormMark) << word;
    EXPECT_EQ(form.stem + form.ending, folded) << word;
    EXPECT_EQ(form.stem, StemOf(tokenizer, word)) << word;
  }
  // красные divides into красн and ые; a number is all stem and leaves an empty ending.
  EXPECT_EQ(tokenizer.form(Utf8ToAnsi("красные")).ending, "ые");
  EXPECT_EQ(tokenizer.form(Utf8ToAnsi("1812")).ending, "");
}

TEST(RussianTokenizer, QueriesAskForStemsTheStemsGivenOrAPrefix) {
  RussianTokenizer tokenizer;
  const auto stems = Tokens(tokenizer, "Ёжики пили", RussianTokenizer::Mode::Query);
  ASSERT_EQ(stems.size(), 2U);
  EXPECT_EQ(stems[0].text, StemOf(tokenizer, "ежики"));
  EXPECT_EQ(stems[1].text, StemOf(tokenizer, "пили"));

  // Behind the mark the words are stems already: folded, not stemmed again.
  const auto given = Tokens(tokenizer, std::string(1, RussianTokenizer::kExactFormMark) + "Ёжики пили",
                            RussianTokenizer::Mode::Query);
  ASSERT_EQ(given.size(), 2U);
  EXPECT_EQ(given[0].text, "ежики");
  EXPECT_EQ(given[1].text, "пили");

  // Only the last word of a prefix query is a prefix, of the form as it is written.
  const auto prefix = Tokens(tokenizer, "ёжики пил", RussianTokenizer::Mode::PrefixQuery);
  ASSERT_EQ(prefix.size(), 2U);
  EXPECT_EQ(prefix[0].text, StemOf(tokenizer, "ежики"));
  EXPECT_EQ(prefix[1].text, "пил");
  EXPECT_EQ(prefix[1].flags, 0);
}

TEST(WordFolding, FoldsEveryCaseOfCyrillicAndLatinAndNothingElse) {
  const std::string upper = Utf8ToAnsi("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯABCZЎІЄЇҐ");
  std::string folded;
  for (const char c : upper) {
    // The cast keeps Cyrillic bytes, which lie above 0x7F, from turning negative where char is
    // signed. Ё folds to е and not to ё, so the expected row has е twice.
    folded.push_back(static_cast<char>(FoldIndexByte(static_cast<unsigned char>(c))));
    EXPECT_TRUE(IsIndexWordByte(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(folded, Utf8ToAnsi("абвгдеежзийклмнопрстуфхцчшщъыьэюяabczўієїґ"));
  for (const char c : Utf8ToAnsi(" -'.,;:!?«»—–…№\"()")) {
    EXPECT_FALSE(IsIndexWordByte(static_cast<unsigned char>(c))) << int(static_cast<unsigned char>(c));
  }
}

}  // namespace
