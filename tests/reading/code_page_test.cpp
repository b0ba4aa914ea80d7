// The code page check over texts it has never seen: the fortunes held out of the model and texts
// of the hunspell dictionary's words, as whole books and as 64-character snippets, in each of the
// four pages, in their own case and all in capitals; texts that a guess by letter frequencies
// alone gets wrong; and Debian's librcd beside it.
#include "reading/code_page.h"
#include "reading/fortune_texts.h"

#include <gtest/gtest.h>

#ifdef PAGORIN_HAVE_LIBRCD
#include <librcd.h>
#endif

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::array<TextCodePage, 4> kPages = {TextCodePage::Dos866, TextCodePage::Koi8R,
                                               TextCodePage::Windows1251, TextCodePage::Utf8};

// Right when the chosen page shows the same characters as the true one (a text without Russian
// reads alike in all of them).
bool ReadsRight(const std::string& bytes, TextCodePage truth, TextCodePage chosen) {
  return chosen == truth || ToUtf8(bytes, chosen) == ToUtf8(bytes, truth);
}

// Cuts a UTF-8 text into pieces of 64 characters.
std::vector<std::string> Snippets(const std::string& text) {
  std::vector<std::string> snippets;
  std::string current;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    AppendUtf8(current, NextUtf8(text, at));
    if (++characters == 64) {
      snippets.push_back(std::move(current));
      current.clear();
      characters = 0;
    }
  }
  return snippets;
}

TEST(CodePageCheck, EveryWholeBookIsReadInItsOwnPage) {
  std::vector<std::string> books = HeldOutFortuneTexts();
  if (books.empty()) {
    GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
  }
  // And one longer than the sample, which the check reads in pieces.
  std::string all;
  for (const std::string& book : books) {
    all += book;
  }
  ASSERT_GT(all.size(), 2 * kCheckSample);
  books.push_back(all);
  std::size_t right = 0;
  std::size_t total = 0;
  for (const std::string& book : books) {
    for (const std::string& text : {book, UpperCaseUtf8(book)}) {
      for (const TextCodePage page : kPages) {
        const std::string bytes = FromUtf8(text, page);
        const CodePageVerdict verdict = CheckCodePage(bytes);
        ++total;
        if (verdict.chosen == page) {
          ++right;
        } else {
          ADD_FAILURE() << "a book of " << bytes.size() << " bytes in " << CodePageName(page) << " read as "
                        << CodePageName(verdict.chosen);
        }
      }
    }
  }
  std::cout << "whole books right: " << right << " of " << total << "\n";
  EXPECT_EQ(right, total);
}

TEST(CodePageCheck, NearlyEverySnippetIsReadInItsOwnPage) {
  const std::vector<std::string> books = HeldOutFortuneTexts();
  if (books.empty()) {
    GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
  }
  std::size_t right = 0;
  std::size_t total = 0;
  std::size_t shown = 0;
  for (const std::string& book : books) {
    for (const std::string& snippet : Snippets(book)) {
      for (const std::string& text : {snippet, UpperCaseUtf8(snippet)}) {
        for (const TextCodePage page : kPages) {
          const std::string bytes = FromUtf8(text, page);
          const CodePageVerdict verdict = CheckCodePage(bytes);
          ++total;
          if (ReadsRight(bytes, page, verdict.chosen)) {
            ++right;
          } else if (shown++ < 20) {
            std::cout << CodePageName(page) << " read as " << CodePageName(verdict.chosen) << ": " << text << "\n";
          }
        }
      }
    }
  }
  const double share = static_cast<double>(right) / static_cast<double>(total);
  std::cout << "snippets right: " << right << " of " << total << " (" << share * 100 << " %)\n";
  EXPECT_GE(share, 0.999);
}

TEST(CodePageCheck, AByteOrderMarkDecides) {
  const std::string text = "\xEF\xBB\xBF" + FromUtf8("╔═══╗ текст", TextCodePage::Dos866);
  const CodePageVerdict verdict = CheckCodePage(text);
  EXPECT_TRUE(verdict.byteOrderMark);
  EXPECT_EQ(verdict.chosen, TextCodePage::Utf8);
}

TEST(CodePageCheck, BytesAPageDoesNotDefineRuleItOut) {
  // 0x98 is undefined in 1251; a lone continuation byte breaks UTF-8.
  const std::string russian1251 = FromUtf8("Мороз и солнце; день чудесный!", TextCodePage::Windows1251);
  const CodePageVerdict with98 = CheckCodePage(russian1251 + "\x98");
  EXPECT_FALSE(with98.possible[static_cast<std::size_t>(TextCodePage::Windows1251)]);
  EXPECT_NE(with98.chosen, TextCodePage::Windows1251);
  const std::string utf8 = "Мороз и солнце; день чудесный!";
  const CodePageVerdict broken = CheckCodePage(utf8 + "\xD0");
  EXPECT_FALSE(broken.possible[static_cast<std::size_t>(TextCodePage::Utf8)]);
  EXPECT_NE(broken.chosen, TextCodePage::Utf8);
  EXPECT_EQ(CheckCodePage(utf8).chosen, TextCodePage::Utf8);
}

// What rules a page out counts wherever it is in a long text: at its end, after megabytes that
// the page reads well, and after a start of plain ASCII.
TEST(CodePageCheck, AByteThatRulesAPageOutCountsFarFromTheStart) {
  std::string utf8;
  while (utf8.size() < 3 * 1024 * 1024) {
    utf8 += "Мороз и солнце; день чудесный! Еще ты дремлешь, друг прелестный.\r\n";
  }
  const std::string ascii(200 * 1024, 'a');
  struct Case {
    std::string text;
    TextCodePage ruledOut;
  };
  const std::vector<Case> cases = {
      {utf8 + "\xD0", TextCodePage::Utf8},
      {utf8.substr(0, utf8.size() / 2) + "\xFF" + utf8.substr(utf8.size() / 2), TextCodePage::Utf8},
      {ascii + FromUtf8("Мороз и солнце", TextCodePage::Dos866) + utf8, TextCodePage::Utf8},
      {FromUtf8(utf8, TextCodePage::Windows1251) + "\x98", TextCodePage::Windows1251},
  };
  for (const Case& c : cases) {
    const CodePageVerdict verdict = CheckCodePage(c.text, TextCodePage::Utf8);
    EXPECT_FALSE(verdict.possible[static_cast<std::size_t>(c.ruledOut)]) << CodePageName(c.ruledOut);
    EXPECT_NE(verdict.chosen, c.ruledOut) << CodePageName(c.ruledOut);
  }
  EXPECT_EQ(CheckCodePage(ascii + utf8).chosen, TextCodePage::Utf8);
}

TEST(CodePageCheck, TheStatedPageStaysWithoutAClearMargin) {
  // Plain ASCII reads alike everywhere; one letter is not evidence enough to leave 866.
  for (const TextCodePage stated : kPages) {
    EXPECT_EQ(CheckCodePage("Chapter 1. 1999-2001", stated).chosen, stated) << CodePageName(stated);
  }
  EXPECT_EQ(CheckCodePage("x = 5 \xE0", TextCodePage::Dos866).chosen, TextCodePage::Dos866);
}

// A guess by single-letter frequencies: each page scores the letters its bytes read as.
TextCodePage ByteFrequencyGuess(const std::string& bytes) {
  static const std::u16string kOrder = u"оеаинтсрвлкмдпуяызьбгчйхжшюцщэфъё";
  TextCodePage best = TextCodePage::Dos866;
  double bestScore = -1e300;
  for (const TextCodePage page : {TextCodePage::Dos866, TextCodePage::Koi8R, TextCodePage::Windows1251}) {
    double score = 0;
    for (const char ch : bytes) {
      const auto byte = static_cast<unsigned char>(ch);
      if (byte < 0x80) {
        continue;
      }
      char16_t c = ByteToUnicode(page, byte);
      if (c >= u'А' && c <= u'Я') {
        c = static_cast<char16_t>(c + 0x20);
      }
      const std::size_t rank = kOrder.find(c);
      score += rank == std::u16string::npos ? -12.0 : -std::log(static_cast<double>(rank) + 2.0);
    }
    if (score > bestScore) {
      bestScore = score;
      best = page;
    }
  }
  return best;
}

TEST(CodePageCheck, TextsThatFoolALetterFrequencyGuessAreReadRight) {
  struct Case {
    const char* text;
    TextCodePage page;
  };
  const Case cases[] = {
      // A table drawn in 866: its lines read as common letters (Н, Д) in 1251.
      {"╔════════════╦═════╗\n║ Итого      ║  12 ║\n╟────────────╫─────╢\n║ Всего      ║  40 ║\n"
       "╚════════════╩═════╝\n", TextCodePage::Dos866},
      {"────────────────────────────── Глава ──────────────────────────────", TextCodePage::Dos866},
      // Lines of the held-out fortunes: in KOI8-R, in capitals and not, they read as likelier
      // letters in 1251; in 1251, as likelier ones in KOI8-R.
      {"ХАМ - НЕИЗМЕННАЯ ПОСТОЯННАЯ В ВЕЧНО МЕНЯЮЩЕМСЯ МИРЕ.", TextCodePage::Koi8R},
      {"Нелюбимые ненавидят любовью.", TextCodePage::Koi8R},
      {"Попал в пробку - не лезь в бутылку.", TextCodePage::Windows1251},
      {"БУДЬТЕ ПРЕДУПРЕДИТЕЛЬНЫ. БЕЙТЕ ПЕРВЫМ.", TextCodePage::Windows1251},
  };
  for (const Case& c : cases) {
    const std::string bytes = FromUtf8(c.text, c.page);
    EXPECT_NE(ByteFrequencyGuess(bytes), c.page) << c.text << " does not fool the frequency guess";
    EXPECT_EQ(CheckCodePage(bytes).chosen, c.page) << c.text;
  }
}

// Texts made of the words of Debian's Russian hunspell dictionary, none of which the model was
// counted over: sentences of words drawn in a fixed order, books of about 6 KB. Empty when the
// package is not installed.
std::vector<std::string> DictionaryTexts() {
  std::ifstream in("/usr/share/hunspell/ru_RU.dic", std::ios::binary);
  std::vector<std::string> words;
  std::string line;
  std::getline(in, line);  // the count
  while (std::getline(in, line)) {
    const std::string word = line.substr(0, line.find('/'));
    if (!word.empty() && static_cast<unsigned char>(word[0]) >= 0x80) {
      words.push_back(word);
    }
  }
  std::vector<std::string> books;
  if (words.empty()) {
    return books;
  }
  std::uint64_t state = 88172645463325252ULL;  // xorshift: the same words on every machine
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int b = 0; b < 40; ++b) {
    std::string book;
    while (book.size() < 6000) {
      const std::size_t length = 4 + next() % 9;
      std::string sentence;
      for (std::size_t w = 0; w < length; ++w) {
        sentence += (w == 0 ? "" : next() % 7 == 0 ? ", " : " ") + words[next() % words.size()];
      }
      book += sentence + (next() % 5 == 0 ? "!\r\n" : ". ");
    }
    books.push_back(std::move(book));
  }
  return books;
}

TEST(CodePageCheck, TextsOfDictionaryWordsAreReadInTheirOwnPage) {
  const std::vector<std::string> books = DictionaryTexts();
  if (books.empty()) {
    GTEST_SKIP() << "the Debian package hunspell-ru is not installed";
  }
  std::size_t wholeWrong = 0;
  std::size_t snippetsRight = 0;
  std::size_t snippets = 0;
  for (const std::string& book : books) {
    for (const std::string& text : {book, UpperCaseUtf8(book)}) {
      for (const TextCodePage page : kPages) {
        const std::string bytes = FromUtf8(text, page);
        if (CheckCodePage(bytes).chosen != page) {
          ++wholeWrong;
          ADD_FAILURE() << "a book of dictionary words in " << CodePageName(page) << " read as "
                        << CodePageName(CheckCodePage(bytes).chosen);
        }
        for (const std::string& snippet : Snippets(text)) {
          const std::string snippetBytes = FromUtf8(snippet, page);
          ++snippets;
          snippetsRight += ReadsRight(snippetBytes, page, CheckCodePage(snippetBytes).chosen) ? 1u : 0u;
        }
      }
    }
  }
  const double share = static_cast<double>(snippetsRight) / static_cast<double>(snippets);
  std::cout << "dictionary snippets right: " << snippetsRight << " of " << snippets << " (" << share * 100 << " %)\n";
  EXPECT_EQ(wholeWrong, 0u);
  EXPECT_GE(share, 0.999);
}

#ifdef PAGORIN_HAVE_LIBRCD
std::size_t RussianLetters(const std::string& utf8) {
  std::size_t letters = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = NextUtf8(utf8, at);
    letters += c >= 0x0400 && c <= 0x045F ? 1u : 0u;
  }
  return letters;
}

TextCodePage LibrcdGuess(const std::string& bytes) {
  switch (rcdGetRussianCharset(bytes.data(), static_cast<int>(bytes.size()))) {
    case RUSSIAN_CHARSET_KOI:
      return TextCodePage::Koi8R;
    case RUSSIAN_CHARSET_UTF8:
      return TextCodePage::Utf8;
    case RUSSIAN_CHARSET_ALT:
      return TextCodePage::Dos866;
    default:
      return TextCodePage::Windows1251;  // and ISO 8859-1, which no Russian text is
  }
}
#endif

// Debian's librcd, another detector of the same four pages, over the same snippets (those with a
// few Russian letters at least): the check is right as often, within a hundredth of a per cent,
// and right on nearly every snippet that librcd gets right.
TEST(CodePageCheck, IsRightAsOftenAsLibrcd) {
#ifndef PAGORIN_HAVE_LIBRCD
  GTEST_SKIP() << "the Debian package librcd-dev is not installed";
#else
  std::vector<std::string> texts = HeldOutFortuneTexts();
  const std::vector<std::string> dictionary = DictionaryTexts();
  texts.insert(texts.end(), dictionary.begin(), dictionary.end());
  if (texts.empty()) {
    GTEST_SKIP() << "neither fortunes-ru nor hunspell-ru is installed";
  }
  std::size_t ours = 0;
  std::size_t theirs = 0;
  std::size_t onlyTheirs = 0;
  std::size_t total = 0;
  for (const std::string& text : texts) {
    for (const std::string& snippet : Snippets(text)) {
      if (RussianLetters(snippet) < 4) {
        continue;  // a stray letter in Latin text shows no page to either
      }
      for (const TextCodePage page : kPages) {
        const std::string bytes = FromUtf8(snippet, page);
        // librcd knows no stated page: beside it, the likeliest page counts.
        const bool weAreRight = ReadsRight(bytes, page, CheckCodePage(bytes).likeliest);
        const bool theyAreRight = ReadsRight(bytes, page, LibrcdGuess(bytes));
        ++total;
        ours += weAreRight ? 1u : 0u;
        theirs += theyAreRight ? 1u : 0u;
        onlyTheirs += theyAreRight && !weAreRight ? 1u : 0u;

      }
    }
  }
  std::cout << "snippets right: ours " << ours << ", librcd " << theirs << ", only librcd " << onlyTheirs << " of "
            << total << "\n";
  // What either gets wrong alone is a handful of snippets, pseudo-graphics or a stray letter.
  EXPECT_GE(ours * 10000, theirs * 10000 - total);
  EXPECT_LE(onlyTheirs * 1000, total);
#endif
}

}  // namespace
