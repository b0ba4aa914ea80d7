// A book's bytes read in its code page: one byte a character for the view, the page's characters
// behind them (box drawing as itself), the check's choice applied, places kept across readings.
#include "reading/decoded_book.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<const std::string> File(const std::string& bytes) { return std::make_shared<const std::string>(bytes); }

// What the reader sees: the text's characters in UTF-8.
std::string Shown(const DecodedBook& book) {
  std::string shown;
  for (const char byte : *book.text) {
    AppendUtf8(shown, (*book.characters)[static_cast<unsigned char>(byte)]);
  }
  return shown;
}

const std::string kProse =
    "╔══════════╗\r\n║  Глава 1 ║\r\n╚══════════╝\r\n░▒▓█ Мороз и солнце; день чудесный! Ещё ты дремлешь, друг "
    "прелестный - пора, красавица, проснись: открой сомкнуты негой взоры навстречу северной Авроры.\r\n";

TEST(DecodedBook, EachPageShowsTheTextsOwnCharactersAndTheCheckChoosesThePage) {
  struct Case {
    TextCodePage page;
    const char* name;
  };
  for (const Case c : {Case{TextCodePage::Dos866, "866"}, Case{TextCodePage::Koi8R, "KOI8-R"},
                       Case{TextCodePage::Windows1251, "1251"}, Case{TextCodePage::Utf8, "UTF-8"}}) {
    SCOPED_TRACE(c.name);
    // 1251 has no box drawing: its text has none.
    const std::string utf8 = c.page == TextCodePage::Windows1251 ? kProse.substr(kProse.find("Мороз")) : kProse;
    const std::shared_ptr<const std::string> file = File(FromUtf8(utf8, c.page));
    const DecodedBook detected = DecodeBook(file, std::nullopt);
    EXPECT_EQ(detected.page, c.page);
    EXPECT_EQ(Shown(detected), utf8);
    EXPECT_EQ(detected.file, file);
    if (c.page != TextCodePage::Utf8) {
      EXPECT_EQ(detected.text, file) << "a single-byte page shows the file's bytes themselves";
    }
    // The reader's choice wins over the check.
    const TextCodePage other = c.page == TextCodePage::Dos866 ? TextCodePage::Koi8R : TextCodePage::Dos866;
    const DecodedBook chosen = DecodeBook(file, other);
    EXPECT_EQ(chosen.page, other);
    EXPECT_EQ(Shown(chosen), ToUtf8(*file, other));
  }
}

TEST(DecodedBook, UndefinedBytesShowAsReplacementCharacters) {
  const DecodedBook book = DecodeBook(File("a\x98z"), TextCodePage::Windows1251);
  EXPECT_EQ(Shown(book), "a\uFFFDz");
  EXPECT_EQ(PageCharacters(TextCodePage::Dos866)[0xC9], u'╔');
  EXPECT_EQ(PageCharacters(TextCodePage::Dos866)[0xB0], u'░');
  EXPECT_EQ(PageCharacters(TextCodePage::Koi8R)[0xA0], u'═');
}

TEST(DecodedBook, AUtf8BookHasACharacterAByteWithoutItsByteOrderMark) {
  const std::string utf8 = "\xEF\xBB\xBFЁж ═ x\r\n";
  const DecodedBook book = DecodeBook(File(utf8), std::nullopt);
  EXPECT_EQ(book.page, TextCodePage::Utf8);
  EXPECT_EQ(book.text->size(), 8u);
  EXPECT_EQ(Shown(book), utf8.substr(3));
  // Broken sequences and characters beyond U+FFFF are a character each too.
  const DecodedBook broken = DecodeBook(File("\xD0\x96\xD0 \xF0\x9F\x98\x80!"), TextCodePage::Utf8);
  EXPECT_EQ(Shown(broken), "Ж\uFFFD \uFFFD!");
}

TEST(DecodedBook, AUtf8BookOfManyCharactersKeepsItsCommonestOnes) {
  // 200 different characters beyond ASCII, the Russian letters many times, the others once.
  std::string utf8;
  for (int i = 0; i < 50; ++i) {
    utf8 += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
  }
  std::string rare;
  for (char32_t c = 0x3041; c < 0x3041 + 200; ++c) {
    AppendUtf8(rare, c);
  }
  const DecodedBook book = DecodeBook(File(utf8 + rare), TextCodePage::Utf8);
  ASSERT_EQ(book.text->size(), static_cast<std::size_t>(50 * 58 + 200));
  const std::string shown = Shown(book);
  EXPECT_EQ(shown.substr(0, utf8.size()), utf8) << "every Russian letter has its own byte";
  std::size_t replaced = 0;
  for (std::size_t at = utf8.size(); at < shown.size();) {
    replaced += NextUtf8(shown, at) == 0xFFFD ? 1u : 0u;
  }
  EXPECT_GT(replaced, 200 - kBookTableCharacters);
  EXPECT_LT(replaced, 200u);
}

// A valid UTF-8 book whose code page the check finds is decoded from what the check counted of
// it: the same text and table as when the page is given. Its commonest characters beyond the
// Russian letters come only in its last megabytes, and some lie beyond U+FFFF.
TEST(DecodedBook, AUtf8BookThatTheCheckReadsDecodesAsOneReadInItsGivenPage) {
  std::string utf8;
  while (utf8.size() < 4 * 1024 * 1024) {
    utf8 += "Съешь же ещё этих мягких французских булок, да выпей чаю. \r\n";
  }
  for (int round = 0; round < 3000; ++round) {
    for (char32_t c = 0x3041; c < 0x3041 + 150; c += 1 + static_cast<char32_t>(round % 3)) {
      AppendUtf8(utf8, c);
    }
    AppendUtf8(utf8, 0x1F600 + static_cast<char32_t>(round % 5));
    utf8 += "\r\n";
  }
  const std::shared_ptr<const std::string> file = File(utf8);
  const DecodedBook checked = DecodeBook(file, std::nullopt);
  const DecodedBook given = DecodeBook(file, TextCodePage::Utf8);
  ASSERT_EQ(checked.page, TextCodePage::Utf8);
  EXPECT_TRUE(*checked.text == *given.text);
  EXPECT_TRUE(*checked.characters == *given.characters);
  EXPECT_EQ((*checked.characters)[0x80], u'е') << "the commonest character beyond ASCII";
}

TEST(DecodedBook, APlaceInOneReadingIsTheSameByteOfTheFileInAnother) {
  const std::shared_ptr<const std::string> file = File("\xEF\xBB\xBFЖил-был ═ кот\r\nВторая строка");
  const DecodedBook utf8 = DecodeBook(file, TextCodePage::Utf8);
  const DecodedBook dos = DecodeBook(file, TextCodePage::Dos866);
  const DecodedBook koi8 = DecodeBook(file, TextCodePage::Koi8R);
  const std::size_t second = std::string_view(*file).find("Вторая");
  const std::u16string_view unicode = u"Жил-был ═ кот\r\nВторая строка";
  const std::size_t character = unicode.find(u"Вторая");
  EXPECT_EQ(SameCharacterIn(utf8, character, dos), second);
  EXPECT_EQ(SameCharacterIn(dos, second, utf8), character);
  EXPECT_EQ(SameCharacterIn(dos, second, koi8), second);
  // Inside a character's bytes: the next character.
  EXPECT_EQ(SameCharacterIn(dos, second + 1, utf8), character + 1);
  EXPECT_EQ(SameCharacterIn(dos, 0, utf8), 0u) << "the byte order mark is no character";
  for (std::size_t c = 0; c <= unicode.size(); ++c) {
    EXPECT_EQ(SameCharacterIn(dos, SameCharacterIn(utf8, c, dos), utf8), c);
  }
}

TEST(DecodedBook, ALargeUtf8BookReadInPiecesGivesWhatOneReadingGives) {
  // Several megabytes, so that the reading is cut into pieces: two-, three-byte and broken
  // sequences at every offset from a cut, runs of ASCII between.
  std::string file;
  const std::string parts[] = {"Жил-был ", "═╗", "\xD0", " x ", "\x80\x80", "ё", "\xE2\x95", "abcdefghijk"};
  for (std::size_t i = 0; file.size() < 5 * 1024 * 1024; ++i) {
    file += parts[i % std::size(parts)];
    file += parts[(i * 7 + 3) % std::size(parts)];
  }
  const DecodedBook book = DecodeBook(File(file), TextCodePage::Utf8);
  EXPECT_EQ(Shown(book), ToUtf8(file, TextCodePage::Utf8));
  for (const std::size_t pieces : {1u, 2u, 7u, 64u}) {
    const std::vector<std::size_t> cuts = CharacterPieces(file, pieces);
    ASSERT_EQ(cuts.front(), 0u);
    ASSERT_EQ(cuts.back(), file.size());
    for (std::size_t k = 1; k + 1 < cuts.size(); ++k) {
      EXPECT_LT(cuts[k - 1], cuts[k]);
      EXPECT_NE(static_cast<unsigned char>(file[cuts[k]]) & 0xC0, 0x80) << "a cut inside a sequence";
    }
  }
  // One broken byte anywhere rules UTF-8 out, whichever piece it falls in.
  std::string valid;
  while (valid.size() < 5 * 1024 * 1024) {
    valid += "Жил-был кот ═╗ ";
  }
  EXPECT_EQ(CheckCodePage(valid).chosen, TextCodePage::Utf8);
  for (const std::size_t at : {std::size_t{1}, valid.size() / 2 + 1, valid.size() - 1}) {
    std::string broken = valid;
    broken[at] = '\xFF';
    EXPECT_FALSE(CheckCodePage(broken).possible[static_cast<std::size_t>(TextCodePage::Utf8)]) << at;
  }
}

}  // namespace
