// Russian words broken by Debian's hyphen-ru patterns through libhyphen, and the conversion of
// the words to each charset a dictionary may be written in.
#include "reading/code_page.h"
#include "reading/hyphenation.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The word (UTF-8) with a '-' at each of its break points.
std::string Hyphenated(const Hyphenation& hyphenation, const std::string& utf8) {
  std::u16string word;
  for (std::size_t at = 0; at < utf8.size();) {
    word.push_back(static_cast<char16_t>(NextUtf8(utf8, at)));
  }
  const std::uint64_t points = hyphenation.breaks(word);
  EXPECT_EQ(hyphenation.libraryBreaks(word), points) << utf8;
  std::string out;
  std::size_t at = 0;
  for (std::size_t k = 0; at < utf8.size(); ++k) {
    if (((points >> k) & 1) != 0) {
      out += '-';
    }
    const std::size_t from = at;
    NextUtf8(utf8, at);
    out += utf8.substr(from, at - from);
  }
  return out;
}


struct WordCase {
  const char* word;
  const char* broken;
};

TEST(RussianHyphenation, BreaksWordsWhereThePatternsSay) {
  const std::shared_ptr<const Hyphenation> russian = Hyphenation::russian();
  if (!std::filesystem::exists(Hyphenation::kRussianPatterns)) {
    GTEST_SKIP() << "hyphen-ru is not installed";
  }
  ASSERT_NE(russian, nullptr);
  const std::vector<WordCase> cases = {
      {"Пушкин", "Пуш-кин"},
      {"страница", "стра-ни-ца"},
      {"взрослый", "взрос-лый"},
      {"объявление", "объяв-ле-ние"},
      {"Достоевский", "До-стоев-ский"},
      {"аббревиатура", "аб-бре-ви-а-ту-ра"},
      {"программирование", "программи-ро-ва-ние"},
      // Capitals break as small letters do; ё as е, which the patterns know instead.
      {"СТРАНИЦА", "СТРА-НИ-ЦА"},
      {"Ёлка", "Ёл-ка"},
      {"зелёного", "зе-лё-ного"},
      // Two letters stay together at either end; short words stay whole.
      {"ещё", "ещё"},
      {"мама", "мама"},
      {"подъезд", "подъезд"},
      // Nothing but Russian letters breaks.
      {"hyphenation", "hyphenation"},
      {"кто-то", "кто-то"},
      {"12345", "12345"},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(Hyphenated(*russian, c.word), c.broken) << c.word;
  }
  EXPECT_EQ(russian->breaks(std::u16string(Hyphenation::kMaxWord + 1, u'а')), 0u) << "too long a word stays whole";
}

// The patterns run from a table give what libhyphen itself gives, for any word of letters.
TEST(RussianHyphenation, TheTableGivesLibhyphensOwnPoints) {
  const std::shared_ptr<const Hyphenation> russian = Hyphenation::russian();
  if (russian == nullptr) {
    GTEST_SKIP() << "hyphen-ru is not installed";
  }
  std::mt19937 random(11);
  int broken = 0;
  for (int n = 0; n < 50000; ++n) {
    std::u16string word(1 + random() % 30, u'а');
    for (char16_t& c : word) {
      const auto pick = static_cast<unsigned>(random() % 70);
      c = pick < 32 ? static_cast<char16_t>(u'а' + pick) : pick < 64 ? static_cast<char16_t>(u'А' + pick - 32)
                                                                       : pick < 67 ? u'ё' : u'Ё';
    }
    const std::uint64_t points = russian->breaks(word);
    ASSERT_EQ(points, russian->libraryBreaks(word)) << "word " << n;
    broken += points != 0;
  }
  EXPECT_GT(broken, 20000);
}

// One set of patterns written in each charset a dictionary may have.
TEST(RussianHyphenation, ConvertsWordsToTheDictionarysCharset) {
  const TempDir folder;
  // Breaks after a word's first ре, before д and after н.
  const std::string patterns = ".ре1\n1д\nн1\n";
  const std::vector<std::pair<std::string, std::string>> dictionaries = {
      {"UTF-8", patterns},
      {"KOI8-R", FromUtf8(patterns, TextCodePage::Koi8R)},
      {"CP1251", FromUtf8(patterns, TextCodePage::Windows1251)},
  };
  for (const auto& [charset, body] : dictionaries) {
    const std::string path = folder.write("hyph_" + charset + ".dic", charset + "\n" + body);
    const std::shared_ptr<const Hyphenation> dictionary = Hyphenation::load(path);
    ASSERT_NE(dictionary, nullptr) << charset;
    EXPECT_EQ(Hyphenated(*dictionary, "рекомендация"), "ре-комен-дация") << charset;
    EXPECT_EQ(Hyphenated(*dictionary, "РЕКОМЕНДАЦИЯ"), "РЕ-КОМЕН-ДАЦИЯ") << charset;
    EXPECT_EQ(Hyphenated(*dictionary, "ванна"), "ван-на") << charset << ": one letter never stands alone";
    EXPECT_EQ(Hyphenated(*dictionary, "дерево"), "дерево") << charset << ": ре only at the start";
  }
}

TEST(RussianHyphenation, NoDictionaryWithoutItsFileOrInACharsetNotKnown) {
  const TempDir folder;
  EXPECT_EQ(Hyphenation::load(folder.file("absent.dic")), nullptr);
  EXPECT_EQ(Hyphenation::load(folder.write("hyph_latin.dic", "ISO8859-2\n1k\n")), nullptr);
  EXPECT_EQ(Hyphenation::load(folder.write("empty.dic", "")), nullptr);
}

}  // namespace
