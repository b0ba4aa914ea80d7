// The code page check over texts it has never seen: the fortunes held out of the model, as whole
// books and as 64-character snippets, in each of the four pages, in their own case and all in
// capitals; and texts that a guess by letter frequencies alone gets wrong.
#include "reading/code_page.h"
#include "reading/fortune_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

}  // namespace
