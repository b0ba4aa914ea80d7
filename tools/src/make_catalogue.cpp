// Writes a synthetic catalogue of N books in the disc's layout, with varied Russian authors,
// titles and genres, for trying the program and measuring the load.
//
//   make-catalogue N [output-path]     (default output: textsr.dbf)
#include "platform/codepage.h"
#include "retrieval/genre_table.h"
#include "support/dbase_writer.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int32_t kMaximumCount = 20'000'000;
// Rows are written in batches, so that a large catalogue never sits in memory whole.
constexpr std::size_t kBatchRows = 50'000;

constexpr const char* kSurnames[] = {
    "Толстой", "Чехов", "Пушкин", "Достоевский", "Тургенев", "Гоголь", "Лермонтов", "Булгаков",
    "Бунин", "Куприн", "Горький", "Шолохов", "Пастернак", "Набоков", "Зощенко", "Ильф",
    "Стругацкий", "Беляев", "Ефремов", "Паустовский", "Грин", "Лесков", "Салтыков-Щедрин",
    "Гончаров", "Островский", "Блок", "Есенин", "Маяковский", "Цветаева", "Ахматова",
    "Платонов", "Шукшин", "Распутин", "Астафьев", "Айтматов", "Довлатов", "Аксёнов", "Маринина",
    "Акунин", "Пелевин", "Сорокин", "Улицкая", "Толстая", "Лукьяненко", "Булычёв", "Казаков",
};
// Entry n belongs to entry n of kSurnames, since MakeRow uses one index for both lists. No entry
// is longer than five letters, which with up to three digits gives a name of at most eight
// characters.
constexpr const char* kTranslit[] = {
    "TOLST", "CHEHO", "PUSHK", "DOSTO", "TURGE", "GOGOL", "LERMO", "BULGA", "BUNIN", "KUPRI",
    "GORKI", "SHOLO", "PASTE", "NABOK", "ZOSCH", "ILF", "STRUG", "BELYA", "EFREM", "PAUST",
    "GRIN", "LESKO", "SALTY", "GONCH", "OSTRO", "BLOK", "ESENI", "MAYAK", "CVETA", "AHMAT",
    "PLATO", "SHUKS", "RASPU", "ASTAF", "AYTMA", "DOVLA", "AKSEN", "MARIN", "AKUNI", "PELEV",
    "SOROK", "ULICK", "TOLSA", "LUKYA", "BULYC", "KAZAK",
};
static_assert(std::size(kSurnames) == std::size(kTranslit));

// ConvertWords cuts this string into pairs of bytes, so a character of another length would shift
// the cuts after it.
constexpr const char* kInitials = "АБВГДЕЖЗИКЛМНОПРСТФЭЮЯ";

constexpr const char* kAdjectives[] = {
    "Тихий", "Белая", "Тёмные", "Золотой", "Последний", "Красное", "Вечная", "Ночной",
    "Старая", "Мёртвые", "Горячий", "Синяя", "Далёкие", "Чужая", "Зимний", "Странная",
};
constexpr const char* kNouns[] = {
    "Дон", "гвардия", "аллеи", "телёнок", "день", "колесо", "любовь", "дозор", "крепость",
    "души", "снег", "птица", "берега", "жизнь", "вечер", "история", "дорога", "сад",
};
// A tail brings its own leading blank or punctuation, as MakeRow joins it straight to the noun.
constexpr const char* kTails[] = {
    "", "", "", " и другие рассказы", ". Том 1", ". Том 2", " (сборник)", ": роман", " на Неве",
    " в стране чудес", ", или Повесть о настоящем человеке", " над пропастью во ржи",
};

// The word lists in code page 866, converted once.
struct OemWords {
  std::vector<std::string> surnames, initials, adjectives, nouns, tails, genres;
};

OemWords ConvertWords() {
  OemWords words;
  for (const char* surname : kSurnames) words.surnames.push_back(Utf8ToOem(surname));
  const std::string initialsUtf8 = kInitials;
  for (std::size_t at = 0; at < initialsUtf8.size(); at += 2) {  // two UTF-8 bytes each
    words.initials.push_back(Utf8ToOem(initialsUtf8.substr(at, 2)));
  }
  for (const char* adjective : kAdjectives) words.adjectives.push_back(Utf8ToOem(adjective));
  for (const char* noun : kNouns) words.nouns.push_back(Utf8ToOem(noun));
  for (const char* tail : kTails) words.tails.push_back(Utf8ToOem(tail));
  // The genre table is in the ANSI code page, so its words go through UTF-8 on their way to code
  // page 866.
  for (const GenreEntry& entry : GenreTable) words.genres.push_back(Utf8ToOem(AnsiToUtf8(entry.genre)));
  return words;
}

template <typename T>
const T& Pick(const std::vector<T>& items, std::mt19937& random) {
  // The list must not be empty, or the remainder would be a division by zero.
  return items[random() % items.size()];
}

// The fields draw from one shared generator, so adding, removing or moving a draw changes the rows
// that follow as well.
CatalogueRow MakeRow(const OemWords& words, std::int32_t index, std::mt19937& random) {
  const std::size_t author = random() % words.surnames.size();
  CatalogueRow row;
  row.author = words.surnames[author] + ' ' + Pick(words.initials, random) + '.' +
               Pick(words.initials, random) + '.';
  row.title = Pick(words.adjectives, random) + ' ' + Pick(words.nouns, random) + Pick(words.tails, random);
  row.genre = Pick(words.genres, random);
  // Sizes run from 2,000 to 3,001,999.
  row.size = std::to_string(2'000 + random() % 3'000'000);
  // The remainder keeps the number to three digits: index 12,345 with "TOLST" gives TOLST345.
  // Names can therefore repeat in a large catalogue.
  row.fileName = std::string(kTranslit[author]) + std::to_string(index % 1000);
  row.disc = std::to_string(1 + random() % 2);
  row.isNew = (random() % 10 == 0) ? "1" : "0";
  return row;
}

bool ParseCount(const char* text, std::int32_t& count) {
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, count);
  // Comparing last with end refuses trailing characters, as in "12x". An empty argument or a
  // number too large for the type already fails in from_chars.
  return error == std::errc() && last == end && count >= 0 && count <= kMaximumCount;
}

bool WriteBytes(std::FILE* out, const std::vector<unsigned char>& bytes, std::size_t from) {
  // from must not exceed the size of bytes, as the unsigned difference would wrap around.
  const std::size_t length = bytes.size() - from;
  return std::fwrite(bytes.data() + from, 1, length, out) == length;
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t count = 0;
  if (argc < 2 || argc > 3 || !ParseCount(argv[1], count)) {
    std::fprintf(stderr, "usage: make-catalogue N [output-path]   (0 <= N <= %d, default output textsr.dbf)\n",
                 kMaximumCount);
    return 2;
  }
  const char* path = argc == 3 ? argv[2] : "textsr.dbf";
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "make-catalogue: cannot write %s\n", path);
    return 1;
  }

  const OemWords words = ConvertWords();
  // The fixed seed makes a repeated run draw the same numbers. The generator stays outside the
  // loop so that later batches continue the sequence and do not repeat the first one.
  std::mt19937 random(1998);
  CatalogueFileOptions options;
  // The header goes out with the first batch, so it must state the full count before the other
  // rows exist.
  options.headerRecordCount = static_cast<std::uint32_t>(count);
  std::vector<CatalogueRow> rows;
  bool written = true;
  bool first = true;
  std::int32_t next = 0;
  // The body runs once even for N = 0, which still yields a header. For N = 120,000 the batches
  // have 50,000, 50,000 and 20,000 rows.
  do {
    rows.clear();
    while (next < count && rows.size() < kBatchRows) {
      rows.push_back(MakeRow(words, next++, random));
    }
    // Set for the last batch alone, since an end mark after an earlier one would stand between
    // rows.
    options.endOfFileByte = next == count;
    const std::vector<unsigned char> bytes = WriteCatalogue(rows, options);
    // Every batch comes with a header; only the first one belongs in the file.
    const std::size_t headerLength = static_cast<std::size_t>(bytes[8] | (bytes[9] << 8));
    written = WriteBytes(out, bytes, first ? 0 : headerLength);
    first = false;
  } while (written && next < count);

  // Closing comes first in the condition, so the file is closed after a failed write too, and an
  // error while flushing the buffer counts as a failure.
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "make-catalogue: writing %s failed\n", path);
    return 1;
  }
  std::printf("%s: %d records\n", path, count);
  return 0;
}
