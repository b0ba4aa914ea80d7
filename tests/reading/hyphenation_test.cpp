// Russian words broken by Debian's hyphen-ru patterns through libhyphen, and the conversion of
// the words to each charset a dictionary may be written in.
#include "reading/code_page.h"
#include "reading/hyphenation.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The word (UTF-8) with a '-' at each of its break points.
std::string Hyphenated(const Hyphenation& hyphenation, const std::string& utf8) {
  const std::string word = FromUtf8(utf8, TextCodePage::Windows1251);
  const std::uint64_t points = hyphenation.breaks(word);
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
  EXPECT_EQ(russian->breaks(std::string(Hyphenation::kMaxWord + 1, '\xE0')), 0u) << "too long a word stays whole";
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
