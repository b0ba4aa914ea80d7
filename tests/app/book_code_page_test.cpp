// A book's code page as the reader chose it, and its text in 1251 for the full-text index.
#include "app/book_code_page.h"

#include "platform/codepage.h"
#include "platform/settings_store.h"
#include "support/dbase_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(BookCodePage, A866BookGivesTheIndexWhatTheConversionAlwaysGaveItByteForByte) {
  std::string every;
  // Bytes 1 to 255 go through in one string, so a difference in a single character fails the
  // comparison; NUL is not covered.
  for (int byte = 1; byte < 256; ++byte) {
    every.push_back(static_cast<char>(byte));
  }
  std::string expected = every;
  OemToAnsi(expected);
  EXPECT_EQ(AnsiBookText(every, PageCharacters(TextCodePage::Dos866)), expected);
}

TEST(BookCodePage, OtherPagesGiveTheSameCharactersIn1251AndKeepTheLength) {
  const std::string utf8 = "Ёлка «в лесу» — ═╗ №5";
  // The box characters ═ and ╗ become = and +, one byte for one character, in both pages tried
  // here.
  const std::string expected = Utf8ToAnsi("Ёлка «в лесу» — ") + "=+" + Utf8ToAnsi(" №5");
  for (const TextCodePage page : {TextCodePage::Koi8R, TextCodePage::Utf8}) {
    const DecodedBook book = DecodeBook(std::make_shared<const std::string>(FromUtf8(utf8, page)), page);
    const std::string ansi = AnsiBookText(*book.text, *book.characters);
    // Compared with the decoded text, not with the UTF-8 file, whose letters take two bytes: equal
    // lengths let an offset in the 1251 text serve in the book's text too.
    EXPECT_EQ(ansi.size(), book.text->size());
    if (page == TextCodePage::Utf8) {
      EXPECT_EQ(ansi, expected);
    } else {
      // KOI8-R has no «», — or №: they are no word of the index either way.
      EXPECT_EQ(ansi, Utf8ToAnsi("Ёлка ?в лесу? ? ") + "=+" + Utf8ToAnsi(" ?5"));
    }
  }
}

TEST(BookCodePage, TheChoiceIsStoredPerBookAndAutoIsTheDefault) {
  MemorySettingsStore settings;
  EXPECT_EQ(StoredCodePage(settings, 12), std::nullopt);
  RememberCodePage(settings, 12, TextCodePage::Koi8R);
  RememberCodePage(settings, 13, TextCodePage::Utf8);
  // The choice is kept as the page's name under the book's number, which is why an unknown name
  // can turn up when it is read back.
  EXPECT_EQ(settings.readText("CodePage", "12", ""), "KOI8-R");
  EXPECT_EQ(StoredCodePage(settings, 12), TextCodePage::Koi8R);
  EXPECT_EQ(StoredCodePage(settings, 13), TextCodePage::Utf8);
  // Remembering nullopt withdraws the choice, and the book reads like one that never had any; book
  // 13 has its own key.
  RememberCodePage(settings, 12, std::nullopt);
  EXPECT_EQ(StoredCodePage(settings, 12), std::nullopt);
  settings.writeText("CodePage", "14", "EBCDIC");
  EXPECT_EQ(StoredCodePage(settings, 14), std::nullopt) << "what the program does not know is Auto";
}

}  // namespace
