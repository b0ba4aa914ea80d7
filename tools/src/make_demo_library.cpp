// make-demo-library [folder]: builds a small library as the disc has it, from the Russian texts of
// Debian's fortunes-ru: the catalogue textsr.dbf, two disc folders with their marker files, and per
// book a stored RAR archive under RUSSIAN/<genre directory>/ whose first file is the text in code
// page 866 with CR LF line ends. Equal input gives equal output, byte for byte.


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "retrieval/genre_table.h"
#include "support/dbase_writer.h"
#include "support/rar_writer.h"
#include "support/recode.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFortunePackage = "fortunes-ru";
constexpr const char* kDefaultFortuneFolder = "/usr/share/games/fortunes/ru";
// Lets a test point the tool at another folder, or at none.
constexpr const char* kFortuneFolderVariable = "PAGORIN_FORTUNES_DIR";

// Discs mounted without Rock Ridge show names in capitals: one genre folder is written that way
// so that the program's case-insensitive lookup gets exercised.
constexpr std::string_view kCapitalisedDirectory = "Humor";

// Carries a complete message for the user; main prints it after the tool's name and exits with 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- The books ---------------------------------------------------------------------------------

struct BookPlan {
  std::string fileName;          // archive base name, at most 8 ASCII characters
  std::string genre;             // the catalogue's genre word (UTF-8 here)
  std::string title;             // UTF-8
  // The order here is the order of the fortunes in the text.
  std::vector<std::string> sources;  // fortune files the text is made of
  int disc = 0;                  // 1, 2, or 0 for no disc check (then on both discs)
  bool isNew = false;
  bool wholeCollection = false;  // every fortune file, by topic and then in alphabetical order
};

// The file name must pass CheckFileName, the sources must exist in the fortune folder and the
// genre must have a directory, or the run stops with a Failure. Two books with the same file name,
// genre and disc would overwrite each other's archive. The catalogue keeps the order of this list.
std::vector<BookPlan> PlanBooks() {
  std::vector<BookPlan> books = {
      {"ARMRADIO", "анекдоты", "Армянское радио", {"armenian"}, 1, false, false},
      {"COMPANEK", "анекдоты", "Компьютерные анекдоты", {"computer"}, 1, true, false},
      {"JUST4FUN", "анекдоты", "Анекдоты и шутки", {"just4fun", "adv"}, 2, false, false},
      {"FOMENKO", "анекдоты", "Фоменки", {"fomenko"}, 0, false, false},
      {"MURPHY", "юмор", "Законы Мерфи", {"murphy"}, 1, false, false},
      {"WIN98ERR", "юмор прог.", "Ошибки Windows 98", {"M$"}, 1, false, false},
      {"PROGLAWS", "юмор прог.", "Законы программирования", {"programming"}, 2, false, false},
      {"HAIKU", "стихи", "Хайку", {"haiku"}, 1, false, false},
      {"FEANO", "стихи", "Стихотворения", {"feano"}, 2, false, false},
      {"LOVE", "жен. роман", "О любви и женщинах", {"love", "amur"}, 1, false, false},
      {"FLIRT", "жен. роман", "Флирт", {"flirt"}, 2, false, false},
      {"FIDELITY", "жен. роман", "Верность и измена", {"fidelity", "treason"}, 2, true, false},
      {"MANWOMAN", "жен. роман", "Мужчина и женщина", {"man_and_woman", "lovers"}, 0, false, false},
      {"WAR", "история", "О войне", {"war"}, 1, false, false},
      {"TIME", "история", "Время и будущее", {"time", "future"}, 2, false, false},
      {"POLIT", "политика", "Государство и политика", {"polit", "russia_today"}, 2, false, false},
      {"TRUTH", "философия", "Истина и ложь", {"truth", "truth_and_lie"}, 1, false, false},
      {"LIFE", "философия", "О жизни", {"life", "life_k", "happy"}, 2, false, false},
      {"KNOWLEDG", "философия", "Знание и воспитание", {"knowledge", "education"}, 1, false, false},
      {"SEX", "эротика", "Секс", {"sex", "d21"}, 2, false, false},
      {"ILL", "медицина", "Болезнь и здоровье", {"ill"}, 1, false, false},
      {"WEALTH", "экономика", "Богатство и труд", {"wealth", "work", "success"}, 2, false, false},
      {"RELIGION", "религия", "О вере", {"religion", "conscience"}, 0, false, false},
      {"BOOK", "классика", "О книгах и искусстве", {"book", "art"}, 1, false, false},
      {"DOYOUKNO", "наука", "А знаете ли вы?", {"do_you_know"}, 2, false, false},
  };
  // One book per monthly issue of Евгений Кащеев's aphorisms: 2001 on the first disc, 2002 on
  // the second, the later ones without a disc number and the last of them new.
  const std::vector<std::string> issues = {
      "2001.03", "2001.04", "2001.05", "2001.06", "2001.07", "2001.08", "2001.09", "2001.10",
      "2001.11", "2001.12", "2002.01", "2002.02", "2002.03", "2002.04", "2002.05", "2002.06",
      "2002.07", "2002.08", "2002.09", "2002.10", "2002.11", "2002.12", "2003.01", "2003.02",
      "2003.03", "2003.04", "2003.05", "2003.06", "2003.07", "2006.03"};
  for (const std::string& issue : issues) {
    const std::string year = issue.substr(0, 4);
    const std::string month = issue.substr(5, 2);
    const int disc = year == "2001" ? 1 : year == "2002" ? 2 : 0;
    const bool isNew = year == "2006" || issue == "2003.07";
    // Issue "2003.07" becomes AF0307, with disc 0 and the new mark.
    books.push_back({"AF" + year.substr(2) + month, "юмор", "Афоризмы, выпуск " + issue,
                     {issue}, disc, isNew, false});
  }
  // The source list stays empty because MakeBook asks the library for all its files when
  // wholeCollection is set.
  books.push_back({"ENCYCLOP", "энциклоп", "Энциклопедия афоризмов и анекдотов", {}, 2, true, true});
  return books;
}

// ---- Reading the fortunes ----------------------------------------------------------------------

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length of the character: 0xD0 >> 5 is 6, so it starts
    // a two-byte one. A continuation byte in this place matches no pattern and gives 0, which
    // means invalid.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                               : (lead >> 3) == 0x1E ? 4 : 0;
    // Also refuses a character cut off by the end of the text, which keeps the reads below inside
    // it.
    if (length == 0 || i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      // This is what tells KOI8-R apart: it has the Russian letters other than ё at 0xC0 to 0xFF,
      // so the second letter of a word is usually no continuation byte and the text is refused.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

std::string Koi8rToUtf8(const std::string& koi8r) {
  std::optional<std::string> utf8 = Recode(koi8r, "KOI8-R", "UTF-8");
  if (!utf8) {
    throw Failure("the C library cannot convert from KOI8-R");
  }
  return *utf8;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw Failure("cannot read " + path.string());
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The package ships UTF-8 texts; older releases had KOI8-R ones.
std::string ReadFortuneText(const fs::path& path) {
  // Plain ASCII passes as UTF-8 and needs no conversion, as KOI8-R has the same characters there.
  std::string text = ReadFile(path);
  return IsValidUtf8(text) ? text : Koi8rToUtf8(text);
}

// A line feed at the very end adds no empty line: "a\n" gives one line, while "a\n\nb" gives
// three, the middle one empty.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    // Without a final line feed end is the size of the text, so start goes one past it; the loop
    // condition must stay a "less than".
    start = end + 1;
  }
  return lines;
}

// The result points into the caller's string, which must outlive it. The same holds for
// TrimmedLeft.
std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view TrimmedLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return text;
}

// DOS texts align with blanks; the fortunes indent their attributions with tabs.
std::string ExpandTabs(std::string_view line) {
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      // Tab stops stand at multiples of 8. After "Да", two characters in four bytes, six blanks
      // follow; a tab in column 8 gives eight blanks, not none.
      const std::size_t blanks = 8 - column % 8;
      out.append(blanks, ' ');
      column += blanks;
      continue;
    }
    out.push_back(line[i]);
    // Count characters, not UTF-8 continuation bytes.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return out;
}

using Fortune = std::vector<std::string>;  // its lines, tabs expanded

// Records are separated by lines holding only "%".
std::vector<Fortune> SplitFortunes(const std::string& text) {
  std::vector<Fortune> fortunes;
  Fortune current;
  // Strips blank lines from both ends of the record and drops it if nothing is left, as between
  // two separators in a row. A stored fortune therefore has at least one line, which Attribution
  // needs for its call of back().
  const auto finish = [&] {
    while (!current.empty() && TrimmedRight(current.back()).empty()) {
      current.pop_back();
    }
    const auto firstText = std::find_if(current.begin(), current.end(), [](const std::string& line) {
      return !TrimmedRight(line).empty();
    });
    current.erase(current.begin(), firstText);
    if (!current.empty()) {
      fortunes.push_back(std::move(current));
    }
    // A vector that was moved from has no guaranteed contents, so it is cleared before it takes
    // the next record.
    current.clear();
  };
  for (const std::string& line : SplitLines(text)) {
    // Blanks after the percent sign are allowed, blanks before it make the line ordinary text.
    if (TrimmedRight(line) == "%") {
      finish();
    } else {
      // Trimming before expanding keeps tabs at the end of the line from turning into blanks.
      current.push_back(ExpandTabs(TrimmedRight(line)));
    }
  }
  // The last record need not have a separator after it.
  finish();
  return fortunes;
}

// The name after "-- " on a fortune's last line, without a work's title or a remark after it.
std::optional<std::string> Attribution(const Fortune& fortune) {
  std::string_view last = TrimmedLeft(fortune.back());
  if (last.substr(0, 3) != "-- ") {
    return std::nullopt;
  }
  std::string_view name = TrimmedLeft(last.substr(3));
  // Cuts at whichever comes first: "Имя Фамилия, \"Название\"" ends at the comma. When neither is
  // found both positions are npos, the largest value, and the whole name stays.
  name = name.substr(0, std::min(name.find(" \""), name.find(',')));
  name = TrimmedRight(name);
  if (name.empty()) {
    return std::nullopt;
  }
  return std::string(name);
}

// One author when one name signs at least half of the fortunes; otherwise what the sources are.
std::string AuthorOf(const std::vector<Fortune>& fortunes) {
  std::map<std::string, std::size_t> signatures;
  std::size_t signedCount = 0;
  for (const Fortune& fortune : fortunes) {
    if (const std::optional<std::string> name = Attribution(fortune)) {
      ++signatures[*name];
      ++signedCount;
    }
  }
  // On a tie max_element returns the first of the equals, which in a map is the name that sorts
  // first, so the choice does not depend on the order of the fortunes.
  const auto top = std::max_element(signatures.begin(), signatures.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
  // Unsigned fortunes count in the total: of 10 fortunes, 5 must carry the same name.
  if (top != signatures.end() && top->second * 2 >= fortunes.size()) {
    return top->first;
  }
  // Fewer than a quarter signed counts as folklore: of 10 fortunes, 2 signatures give 8 < 10 and
  // folklore, 3 give 12 and various authors.
  return signedCount * 4 < fortunes.size() ? "Народное творчество" : "Разные авторы";
}

// Reads a fortune file when it is first asked for and keeps the split result, because the book of
// the whole collection needs the same files again. References handed out stay valid as long as the
// library lives, since a map does not move its entries when it grows.
class FortuneLibrary {
 public:
  explicit FortuneLibrary(fs::path folder) : m_folder(std::move(folder)) {
    std::error_code error;
    // The overload with an error code reports a missing folder as false and does not throw, so the
    // user gets the message that names the package.
    if (!fs::is_directory(m_folder, error)) {
      throw Failure("the Russian fortunes are missing: " + m_folder.string() +
                    " is not a folder. Install the Debian package " + kFortunePackage +
                    " (apt-get install " + kFortunePackage + ").");
    }
  }

  const std::vector<Fortune>& fortunes(const std::string& source) {
    auto found = m_cache.find(source);
    if (found == m_cache.end()) {
      const fs::path path = m_folder / source;
      std::error_code error;
      if (!fs::is_regular_file(path, error)) {
        throw Failure(path.string() + " is missing; the Debian package " +
                      std::string(kFortunePackage) + " seems incomplete (reinstall it).");
      }
      found = m_cache.emplace(source, SplitFortunes(ReadFortuneText(path))).first;
    }
    return found->second;
  }

  // Every fortune file of the folder (the .dat indexes and the .u8 links left out), sorted.
  std::vector<std::string> allSources() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
      const std::string name = entry.path().filename().string();
      // is_regular_file follows links, so links need their own test; otherwise a linked text would
      // enter the collection twice.
      if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() == ".dat" ||
          entry.path().extension() == ".u8") {
        continue;
      }
      names.push_back(name);
    }
    // A directory is listed in no fixed order, and the order of the names decides the order of the
    // chapters, so the output would differ between machines without this.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path m_folder;
  std::map<std::string, std::vector<Fortune>> m_cache;
};

// ---- Making the texts --------------------------------------------------------------------------

// The few characters of the fortunes that code page 866 lacks, as a DOS text would write them.
std::string WithDosTypography(std::string text) {
  static const std::pair<std::string_view, std::string_view> kReplacements[] = {
      {"\u2013", "-"}, {"\u2014", "-"}, {"\u2026", "..."}, {"\u00ab", "\""},  {"\u00bb", "\""},
      {"\u201c", "\""}, {"\u201d", "\""}, {"\u201e", "\""}, {"\u2018", "'"},   {"\u2019", "'"},
      {"\u00a9", "(c)"}, {"\u0456", "i"},  {"\u0406", "I"},  {"\u00ad", ""},
  };
  for (const auto& [from, to] : kReplacements) {
    // Searching for bytes is enough, because in valid UTF-8 one character's sequence never begins
    // inside another character.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      // Continues after the inserted text, whose length may differ from what it replaced: a dash
      // takes three bytes and becomes one.
      at += to.size();
    }
  }
  return text;
}

// Gathers a text in UTF-8 with CR LF line ends and converts it as a whole in oemText. The
// typographic replacements must come before that conversion, while the characters that code page
// 866 lacks are still there to be found.
class TextBuilder {
 public:
  void line(std::string_view text) {
    m_utf8.append(text);
    m_utf8.append("\r\n");
  }
  void fortune(const Fortune& lines) {
    for (const std::string& text : lines) {
      line(text);
    }
    // The blank line keeps neighbouring fortunes apart, as the "%" separators are gone by now.
    line("");
  }
  std::string oemText() const { return Utf8ToOem(WithDosTypography(m_utf8)); }

 private:
  std::string m_utf8;
};

// The sort key of a fortune. The line feed after each line makes line breaks count and sorts below
// the printable characters, so a shorter first line comes before a longer one that begins with it.
std::string JoinedFortune(const Fortune& fortune) {
  std::string joined;
  for (const std::string& line : fortune) {
    joined += line;
    joined += '\n';
  }
  return joined;
}

struct Book {
  BookPlan plan;
  std::string author;   // UTF-8
  std::string oemText;  // the archive's first file
};

// The catalogue's field holds 8 characters, and the name must be the same on every file system.
void CheckFileName(const std::string& fileName) {
  // Spelled-out ranges keep the test free of the locale and refuse letters outside ASCII.
  const bool plain = std::all_of(fileName.begin(), fileName.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  // An empty name needs its own test, because all_of is true for an empty range.
  if (fileName.empty() || fileName.size() > 8 || !plain) {
    throw Failure("archive name \"" + fileName + "\" is not 1 to 8 capitals, digits or '_'");
  }
}

// Builds the complete text in memory and writes nothing to disk. The text opens with author, title
// and a blank line. An ordinary book strings its sources together; the whole collection holds its
// fortunes twice, by source file and then sorted.
Book MakeBook(const BookPlan& plan, FortuneLibrary& library,
              const std::map<std::string, std::string>& topicTitles) {
  CheckFileName(plan.fileName);
  Book book{plan, {}, {}};
  std::vector<Fortune> all;
  TextBuilder text;
  if (plan.wholeCollection) {
    book.author = "Разные авторы";
    text.line(book.author);
    text.line(plan.title);
    text.line("");
    text.line("Часть первая. По темам");
    text.line("");
    for (const std::string& source : library.allSources()) {
      const auto titled = topicTitles.find(source);
      // Sources that share a book with others have no title of their own and appear under their
      // file name.
      text.line(titled != topicTitles.end() ? titled->second : source);
      text.line("");
      for (const Fortune& fortune : library.fortunes(source)) {
        text.fortune(fortune);
        // Copies are gathered for the second part, as the cached fortunes must keep their order.
        all.push_back(fortune);
      }
    }
    // The comparison is by UTF-8 bytes, which is code point order: Latin letters come before
    // Russian ones, Ё before А, and ё after я.
    std::stable_sort(all.begin(), all.end(), [](const Fortune& a, const Fortune& b) {
      return JoinedFortune(a) < JoinedFortune(b);
    });
    text.line("Часть вторая. По алфавиту");
    text.line("");
    for (const Fortune& fortune : all) {
      text.fortune(fortune);
    }
  } else {
    for (const std::string& source : plan.sources) {
      const std::vector<Fortune>& fortunes = library.fortunes(source);
      all.insert(all.end(), fortunes.begin(), fortunes.end());
    }
    // The author is worked out from the fortunes, so they must all be gathered before the first
    // line is written.
    book.author = AuthorOf(all);
    text.line(book.author);
    text.line(plan.title);
    text.line("");
    for (const Fortune& fortune : all) {
      text.fortune(fortune);
    }
  }
  book.oemText = text.oemText();
  return book;
}

// ---- Writing the library -----------------------------------------------------------------------

void WriteBytes(const fs::path& path, const void* data, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing before the test lets an error of the last flush, such as a full disk, show up. A
  // failed opening or writing leaves the stream in a failed state too, so one test covers all
  // three.
  out.close();
  if (!out) {
    throw Failure("cannot write " + path.string());
  }
}

std::string DirectoryOnDisc(const std::string& genreUtf8) {
  // The genre table is keyed by ANSI words, hence the conversion from the UTF-8 of the plan.
  const std::optional<std::string_view> directory = FindGenreDirectory(Utf8ToAnsi(genreUtf8));
  if (!directory) {
    throw Failure("no genre directory for \"" + genreUtf8 + "\"");
  }
  std::string name(*directory);
  // The match is exact, so the constant must be spelled as in the genre table. Small ASCII letters
  // lie 32 above their capitals: "Humor" becomes "HUMOR".
  if (name == kCapitalisedDirectory) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  }
  return name;
}

std::vector<int> DiscsHolding(const BookPlan& plan) {
  return plan.disc == 0 ? std::vector<int>{1, 2} : std::vector<int>{plan.disc};
}

fs::path DiscFolder(const fs::path& root, int disc) {
  return root / ("disc" + std::to_string(disc));
}

std::vector<std::uint8_t> BytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The text first, as the program reads only the first file; then the description that BBS-era
// archives carried, so that the archives also hold a file that must be left alone.
void WriteArchive(const fs::path& root, const Book& book) {
  TextBuilder description;
  description.line(book.author + ". " + book.plan.title + ".");
  const std::vector<RarEntry> entries = {
      {book.plan.fileName + ".TXT", BytesOf(book.oemText)},
      {"FILE_ID.DIZ", BytesOf(description.oemText())},
  };
  // Packed once, so that a book without a disc number has identical archives on both discs.
  const std::vector<std::uint8_t> archive = WriteStoredRar(entries);
  for (int disc : DiscsHolding(book.plan)) {
    const fs::path path = DiscFolder(root, disc) / "RUSSIAN" / DirectoryOnDisc(book.plan.genre) /
                          (book.plan.fileName + ".RAR");
    WriteBytes(path, archive.data(), archive.size());
  }
}

void WriteMarkers(const fs::path& root) {
  for (int disc : {1, 2}) {
    const std::string name = "library.#0" + std::to_string(disc);
    const std::string content = "Pagorin demo library, disc " + std::to_string(disc) + "\r\n";
    WriteBytes(DiscFolder(root, disc) / name, content.data(), content.size());
  }
}

void WriteCatalogueFile(const fs::path& root, const std::vector<Book>& books) {
  std::vector<CatalogueRow> rows;
  for (const Book& book : books) {
    // The size given is that of the converted text in bytes, as it lies in the archive, not of the
    // UTF-8 text or of the archive itself.
    rows.push_back(MakeCatalogueRow(book.author, book.plan.title, book.plan.genre,
                                    static_cast<std::int32_t>(book.oemText.size()),
                                    book.plan.fileName, book.plan.disc, book.plan.isNew ? 1 : 0));
  }
  const std::vector<unsigned char> catalogue = WriteCatalogue(rows);
  WriteBytes(root / "textsr.dbf", catalogue.data(), catalogue.size());
}

void PrintSummary(const fs::path& root, const std::vector<Book>& books) {
  // The key is the planned disc number, so 0 counts the books that lie on both discs. A number
  // that no book uses reads as 0.
  std::map<int, int> perDisc;
  // A set, because many books share a folder; it also prints them in sorted order.
  std::set<std::string> folders;
  // The list must not be empty; PlanBooks sees to that.
  const Book* largest = &books.front();
  for (const Book& book : books) {
    ++perDisc[book.plan.disc];
    for (int disc : DiscsHolding(book.plan)) {
      folders.insert((fs::path("disc" + std::to_string(disc)) / "RUSSIAN" /
                      DirectoryOnDisc(book.plan.genre)).string());
    }
    if (book.oemText.size() > largest->oemText.size()) {
      largest = &book;
    }
  }
  std::printf("Demo library in %s: %zu books, %d on disc 1, %d on disc 2, %d without a disc "
              "number (on both discs).\n",
              root.string().c_str(), books.size(), perDisc[1], perDisc[2], perDisc[0]);
  std::printf("Largest: %s.RAR, %zu bytes of text.\n", largest->plan.fileName.c_str(),
              largest->oemText.size());
  std::printf("Catalogue: textsr.dbf; markers: disc1/library.#01, disc2/library.#02; folders:\n");
  for (const std::string& folder : folders) {
    std::printf("  %s\n", folder.c_str());
  }
}

// All books are made before the first file is written, so a missing fortune file stops the run
// without leaving half a library behind. Markers, archives and the catalogue follow.
int Run(const fs::path& root) {
  const char* configured = std::getenv(kFortuneFolderVariable);
  // A variable that is set wins even if its folder does not exist: the constructor then throws,
  // and the default folder is not tried.
  FortuneLibrary library(configured != nullptr ? configured : kDefaultFortuneFolder);
  const std::vector<BookPlan> plans = PlanBooks();
  std::map<std::string, std::string> topicTitles;
  // Must be complete before the first MakeBook call. A title fits a source only when the book has
  // no other one, so "just4fun" and "adv", which share a book, get none.
  for (const BookPlan& plan : plans) {
    if (plan.sources.size() == 1) {
      topicTitles.emplace(plan.sources.front(), plan.title);
    }
  }
  std::vector<Book> books;
  for (const BookPlan& plan : plans) {
    books.push_back(MakeBook(plan, library, topicTitles));
  }
  WriteMarkers(root);
  for (const Book& book : books) {
    WriteArchive(root, book);
  }
  WriteCatalogueFile(root, books);
  PrintSummary(root, books);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string_view(argv[1]) == "--help" ||
                                 std::string_view(argv[1]) == "-h"))) {
    std::fprintf(stderr,
                 "usage: make-demo-library [output-folder]   (default ./demo)\n"
                 "Builds a demo library from the texts of the Debian package %s\n"
                 "(%s, or the folder named by %s).\n",
                 kFortunePackage, kDefaultFortuneFolder, kFortuneFolderVariable);
    // Asking for help is a success and returns 0, too many arguments return 2, and a failed run
    // returns 1.
    return argc > 2 ? 2 : 0;
  }
  try {
    return Run(argc == 2 ? fs::path(argv[1]) : fs::path("demo"));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "make-demo-library: %s\n", failure.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-demo-library: %s\n", error.what());
  }
  return 1;
}
