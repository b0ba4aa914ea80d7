#include "retrieval/genre_table.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Spelling {
  const char* genreUtf8;
  const char* directory;
};

// The rows as a reader spells them, in search order.
constexpr Spelling kSpellings[] = {
    {"анекдоты", "Anecdots"},   {"боевик", "Action"},      {"гадание", "Talers"},
    {"детектив", "Detect"},     {"детская", "Children"},   {"документ", "Document"},
    {"дом", "Home"},            {"драма", "Drama"},        {"жен. роман", "LOVER"},
    {"журнал", "Journal"},      {"закон. акт", "Acts"},    {"история", "History"},
    {"классика", "Classics"},   {"криминал", "Criminal"},  {"лирика", "Lyric"},
    {"медицина", "Medic"},      {"мемуары", "Memor"},      {"н-фантаст.", "Sfiction"},
    {"наука", "Science"},       {"песни", "Songs"},        {"политика", "Politics"},
    {"приключен", "Adventur"},  {"психология", "Psyhol"},  {"религия", "Religion"},
    {"секс-учеба", "Sex-tech"}, {"сказка", "Tales"},       {"словарь", "Diction"},
    {"спорт", "Sport"},         {"стихи", "Poems"},        {"триллер", "Thriller"},
    {"учеба", "Teacher"},       {"философия", "Phylos"},   {"фэнтази", "Fantasy"},
    {"эзотерика", "Exoteric"},  {"экономика", "Economy"},  {"энциклоп", "Encicl"},
    {"эротика", "Erotic"},      {"юмор", "Humor"},         {"юмор прог.", "Humor_pr"},
};
static_assert(std::size(kSpellings) == kGenreCount);

TEST(GenreTable, RowsAreTheCyrillicSpellingsInCodePage1251) {
  for (std::size_t row = 0; row < kGenreCount; ++row) {
    SCOPED_TRACE(kSpellings[row].genreUtf8);
    EXPECT_EQ(GenreTable[row].genre, Utf8ToAnsi(kSpellings[row].genreUtf8));
    EXPECT_EQ(GenreTable[row].directory, kSpellings[row].directory);
    // Every genre byte is Cyrillic or one of the signs the names carry; nothing became '?'.
    EXPECT_EQ(AnsiToUtf8(GenreTable[row].genre), kSpellings[row].genreUtf8);
  }
}

TEST(GenreTable, EveryRowIsFoundAndGivesItsOwnDirectory) {
  for (const Spelling& spelling : kSpellings) {
    SCOPED_TRACE(spelling.genreUtf8);
    EXPECT_EQ(FindGenreDirectory(Utf8ToAnsi(spelling.genreUtf8)), std::optional<std::string_view>(spelling.directory));
  }
}

TEST(GenreTable, TextsThatAreNotAWholeRowMatchNothing) {
  const char* const kMisses[] = {
      "Детектив",     // a capital Cyrillic letter does not fold
      "ИСТОРИЯ",      //
      "детективы",    // a table name followed by more
      "юмор прог",    // a table name cut short
      "дом ",         // a trailing blank counts
      "жен.роман",    // the blank is part of the name
      "%s",           // a percent sign is just a character
      "",             //
      "detect",       // the directory is no genre
  };
  for (const char* miss : kMisses) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(FindGenreDirectory(Utf8ToAnsi(miss)), std::nullopt);
  }
}

TEST(GenreTable, CyrillicCaseDiffersFromSmallLettersByTheAsciiDistanceYetStaysApart) {
  // In code page 1251 "Д" and "д" are 0xC4 and 0xE4, 0x20 apart like 'D' and 'd'; only ASCII folds.
  std::string genre = Utf8ToAnsi("детектив");
  genre[0] = static_cast<char>(static_cast<unsigned char>(genre[0]) - 0x20);
  EXPECT_EQ(AnsiToUtf8(genre), "Детектив");
  EXPECT_EQ(FindGenreDirectory(genre), std::nullopt);
}

}  // namespace
