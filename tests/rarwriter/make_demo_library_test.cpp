/*
 * Runs the make-demo-library program once into a temporary folder and checks the library it leaves
 * there: a catalogue, textsr.dbf, and two disc folders. The catalogue is decoded here byte by
 * byte, and each row is then followed through the program's own genre table, drive table and book
 * lookup to an archive that is unpacked and compared. Further tests repeat the lookup from ISO
 * images, check the variety of the books, and compare a second run byte for byte. The fixture
 * skips its tests when the tool or the fortune texts are absent; the last test needs only the
 * tool.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive_readers.h"
#include "catalogue/catalogue_layout.h"
#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "platform/sealed_copy.h"
#include "retrieval/disc_location.h"
#include "retrieval/genre_table.h"
#include "support/disc_image_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFortuneFolder = "/usr/share/games/fortunes/ru";

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives no path both when the variable is unset and when the tool is not in that folder; callers
// skip in either case.
std::optional<fs::path> ToolPath() {
  const char* binDir = std::getenv("PAGORIN_BIN_DIR");
  if (binDir == nullptr) {
    return std::nullopt;
  }
  const fs::path tool = fs::path(binDir) / "make-demo-library";
  return fs::exists(tool) ? std::optional<fs::path>(tool) : std::nullopt;
}

struct ToolRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs the tool through the shell and waits for it. The environment text goes in front of the
// command unquoted, as NAME='value', so it holds for this run only. Paths stand in single quotes,
// which lets them contain spaces but not a single quote. The log folder must exist beforehand,
// because the shell opens both log files there.
ToolRun RunTool(const fs::path& tool, const fs::path& outputFolder, const fs::path& logFolder,
                const std::string& environment = "") {
  const fs::path out = logFolder / "stdout.txt";
  const fs::path err = logFolder / "stderr.txt";
  const std::string command = environment + " '" + tool.string() + "' '" + outputFolder.string() +
                              "' >'" + out.string() + "' 2>'" + err.string() + "'";
  ToolRun run;
  const int status = std::system(command.c_str());
  // A tool ended by a signal has no exit status of its own and counts as -1, so it can never pass
  // for success.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadWhole(out);
  run.errors = ReadWhole(err);
  return run;
}

// One catalogue row, texts in code page 1251 with the padding taken off.
struct Row {
  std::string author, title, genre, fileName;
  int size = 0, disc = 0, isNew = 0;
};

// Takes spaces off both ends and leaves those inside: in "  AB " the first letter is at 2 and the
// last at 3, so two characters are kept. A text of spaces alone becomes empty.
std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Decodes the dBase table by hand: the record count is the 32-bit number at byte 4, the header
// length the 16-bit number at 8 and the record length the one at 10. A file too short for these
// numbers makes at() throw, which fails the test.
std::vector<Row> ReadRows(const fs::path& catalogue) {
  const std::string bytes = ReadWhole(catalogue);
  // Joins two bytes, low byte first: 0x2C 0x01 gives 0x012C, or 300. The casts to unsigned char
  // keep bytes from 0x80 up from turning negative and filling the upper bits.
  const auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at)) |
                                    static_cast<unsigned char>(bytes.at(at + 1)) << 8);
  };
  const std::size_t count = word(4) | static_cast<std::size_t>(word(6)) << 16;
  const std::size_t headerLength = word(8);
  const std::size_t recordLength = word(10);
  std::vector<Row> rows;
  for (std::size_t i = 0; i < count; ++i) {
    // The extra 1 steps over the deletion mark that opens each dBase record. With a header of 100
    // bytes and records of 50, the fields of record 2 start at 100 + 100 + 1 = 201.
    std::size_t at = headerLength + i * recordLength + 1;
    std::map<FieldDestination, std::string> fields;
    for (const CatalogueField& field : CatalogueLayout) {
      // A width of 0 ends the fields in use. Fields have no separators, so each width moves the
      // position to the next one, and their order in the layout must match the file.
      if (field.width == 0) {
        break;
      }
      std::string text = Trimmed(bytes.substr(at, static_cast<std::size_t>(field.width)));
      OemToAnsi(text);
      fields[field.destination] = text;
      at += static_cast<std::size_t>(field.width);
    }
    // atoi turns an empty field into 0, so a book without a disc number arrives as disc 0.
    rows.push_back({fields[FieldDestination::Author], fields[FieldDestination::Title],
                    fields[FieldDestination::Genre], fields[FieldDestination::FileName],
                    std::atoi(fields[FieldDestination::Size].c_str()),
                    std::atoi(fields[FieldDestination::Disc].c_str()),
                    std::atoi(fields[FieldDestination::IsNew].c_str())});
  }
  return rows;
}

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), and compares other bytes as they are.
// Texts of different length are unequal, since both ends are given to std::equal.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

// Keys are paths relative to the root, so the trees of two runs in different folders can be
// compared. Empty folders do not show up.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = ReadWhole(entry.path());
    }
  }
  return files;
}

// The tool runs once for the whole suite: it reads megabytes of text.
class MakeDemoLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_tool = ToolPath();
    // With nothing to run on, s_folder stays null; SetUp then skips each test before demo() could
    // use it.
    if (!s_tool || !fs::is_directory(kFortuneFolder)) {
      return;
    }
    s_folder = new TempDir;
    s_run = RunTool(*s_tool, s_folder->path() / "demo", s_folder->path());
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  // A skip or a failed assertion here keeps the test body from running, so the bodies may rely on
  // s_folder and on a finished library.
  void SetUp() override {
    if (!s_tool) {
      GTEST_SKIP() << "make-demo-library is not built beside the tests (PAGORIN_BIN_DIR)";
    }
    if (!fs::is_directory(kFortuneFolder)) {
      GTEST_SKIP() << "the Debian package fortunes-ru is not installed";
    }
    ASSERT_EQ(s_run.exitCode, 0) << s_run.errors;
  }

  static fs::path demo() { return s_folder->path() / "demo"; }
  static DriveTable drives() {
    DriveTable table;
    table.assign('D', (demo() / "disc1").string(), DriveType::CdRom);
    table.assign('E', (demo() / "disc2").string(), DriveType::CdRom);
    return table;
  }

  static inline std::optional<fs::path> s_tool;
  static inline TempDir* s_folder = nullptr;
  static inline ToolRun s_run;
};

TEST_F(MakeDemoLibrary, EveryCatalogueRowLeadsToItsTextOnItsDisc) {
  const std::vector<Row> rows = ReadRows(demo() / "textsr.dbf");
  ASSERT_FALSE(rows.empty());
  const DriveTable table = drives();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fileName);
    // Eight characters is the limit for the name part of a DOS 8.3 name; the extension is added
    // below.
    EXPECT_LE(row.fileName.size(), 8u);
    const std::optional<std::string_view> directory = FindGenreDirectory(row.genre);
    ASSERT_TRUE(directory) << "genre " << AnsiToUtf8(row.genre);
    // A book without a disc number must open whichever disc is in the drive.
    const std::vector<char> letters =
        row.disc == 0 ? std::vector<char>{'D', 'E'} : std::vector<char>{row.disc == 1 ? 'D' : 'E'};
    // The choice above sends any number other than 0 and 1 to drive E, so the range is checked
    // before the letters are used.
    ASSERT_TRUE(row.disc >= 0 && row.disc <= 2);
    for (char letter : letters) {
      const std::string drivePath = std::string(1, letter) + ":\\RUSSIAN\\" +
                                    std::string(*directory) + "\\" + row.fileName + ".RAR";
      const std::optional<std::string> path = table.resolve(drivePath);
      ASSERT_TRUE(path && fs::exists(*path)) << drivePath;
      const ReadBackResult archive = ReadArchive(ArchiveReader::Unarr, *path);
      ASSERT_EQ(archive.failure, ReadFailure::None) << archive.message;
      ASSERT_FALSE(archive.entries.empty());
      std::string text(archive.entries.front().data.begin(), archive.entries.front().data.end());
      // The catalogue's size counts the unpacked bytes, not those of the archive.
      EXPECT_EQ(text.size(), static_cast<std::size_t>(row.size));
      for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineEnd = text[i] == '\r' || text[i] == '\n';
        // A '\r' needs '\n' after it, and a '\n' needs '\r' before it. "a\r\nb" passes, while
        // "a\nb" stops at position 1. For other characters the value is meaningless and the
        // assertion ignores it.
        const bool paired = text[i] == '\r' ? i + 1 < text.size() && text[i + 1] == '\n'
                                            : i > 0 && text[i - 1] == '\r';
        ASSERT_TRUE(!lineEnd || paired) << "line end without its pair at " << i;
      }
      // The row's texts were converted when read, so the book's text must be too before its first
      // line can equal the author.
      OemToAnsi(text);
      EXPECT_EQ(text.substr(0, text.find("\r\n")), row.author) << "the text names its author first";
    }
  }
}

// Both discs given as images, as a reader without a CD drive has them: every book is found on
// its disc from drive D: without a prompt, and its archive from the image equals the folder's.
TEST_F(MakeDemoLibrary, EveryBookOpensFromTheDiscImagesWithoutAPrompt) {
  TempDir images;
  std::string error;
  for (const char* disc : {"disc1", "disc2"}) {
    // Level 1 limits names to the 8.3 form. The '#' in library.#01 is outside the strict ISO 9660
    // character set, which the relaxed names allow.
    if (!MakeIsoImage((demo() / disc).string(), images.file(std::string(disc) + ".iso"),
                      {"-iso-level", "1", "-relaxed-filenames", "-J"}, error)) {
      GTEST_SKIP() << "no ISO image can be made: " << error;
    }
  }
  DriveTable table;
  table.assign('D', images.file("disc1.iso"), DriveType::CdRom);
  table.assign('E', images.file("disc2.iso"), DriveType::CdRom);
  const DriveTable folders = drives();
  const std::vector<Row> rows = ReadRows(demo() / "textsr.dbf");
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fileName);
    std::string texts;
    BookTexts bookTexts;
    bookTexts.genre = row.genre;
    bookTexts.fileName = row.fileName;
    BookRecord book;
    book.setTexts(texts, bookTexts);
    book.disc = row.disc;
    RecordingMessageBox messages;
    messages.setCancelAfter(0);
    // The search starts at drive D for every row, so a book of disc 2 has to be found on E without
    // asking.
    const std::optional<BookArchiveLocation> fromImage = LocateBookArchive(book, 'D', table, messages);
    ASSERT_TRUE(fromImage);
    EXPECT_TRUE(messages.boxes().empty());
    ASSERT_TRUE(fromImage->image);
    std::string copyError;
    // ReadArchive takes the path of a file, and the copy gives the archive inside the image one.
    const std::unique_ptr<SealedCopy> copy = SealedCopy::of(ArchiveSource(*fromImage), copyError);
    ASSERT_TRUE(copy) << copyError;
    // Starts from the drive on which the image search ended, so that both sides read the same
    // disc.
    const std::optional<BookArchiveLocation> fromFolder = LocateBookArchive(book, fromImage->drivePath[0], folders, messages);
    ASSERT_TRUE(fromFolder && fromFolder->filePath);
    const ReadBackResult image = ReadArchive(ArchiveReader::Unarr, copy->path());
    const ReadBackResult folder = ReadArchive(ArchiveReader::Unarr, *fromFolder->filePath);
    ASSERT_EQ(image.failure, ReadFailure::None) << image.message;
    ASSERT_FALSE(image.entries.empty());
    EXPECT_EQ(image.entries.front().data, folder.entries.front().data);
  }
}

TEST_F(MakeDemoLibrary, LibraryHoldsEveryKindOfBookTheProgramMeets) {
  EXPECT_TRUE(fs::is_regular_file(demo() / "disc1" / "library.#01"));
  EXPECT_TRUE(fs::is_regular_file(demo() / "disc2" / "library.#02"));
  EXPECT_FALSE(fs::exists(demo() / "disc1" / "library.#02"));
  EXPECT_FALSE(fs::exists(demo() / "disc2" / "library.#01"));

  const std::vector<Row> rows = ReadRows(demo() / "textsr.dbf");
  std::set<int> discs;
  std::set<std::string> genres;
  bool anyNew = false;
  int largest = 0;
  bool folderInOtherCase = false;
  for (const Row& row : rows) {
    discs.insert(row.disc);
    genres.insert(row.genre);
    anyNew = anyNew || row.isNew == 1;
    largest = std::max(largest, row.size);
  }
  for (const char* disc : {"disc1", "disc2"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(demo() / disc / "RUSSIAN")) {
      const std::string name = entry.path().filename().string();
      for (const GenreEntry& genre : GenreTable) {
        // Counts a folder only if it differs from the table's spelling in case alone: "Verse"
        // counts against "VERSE", but an identical name does not.
        folderInOtherCase = folderInOtherCase ||
                            (genre.directory != name && EqualIgnoringAsciiCase(genre.directory, name));
      }
    }
  }
  EXPECT_GE(rows.size(), 24u);
  // Equality of the sets demands a book for disc 1, one for disc 2 and one without a number, and
  // allows no other disc.
  EXPECT_EQ(discs, (std::set<int>{0, 1, 2}));
  EXPECT_GE(genres.size(), 5u);
  EXPECT_TRUE(anyNew);
  // The largest text must lie between 4,194,304 and 8,388,608 bytes.
  EXPECT_GE(largest, 4 * 1024 * 1024);
  EXPECT_LE(largest, 8 * 1024 * 1024);
  EXPECT_TRUE(folderInOtherCase) << "no genre folder is written in another case";
  EXPECT_NE(s_run.output.find(std::to_string(rows.size()) + " books"), std::string::npos)
      << s_run.output;
}

TEST_F(MakeDemoLibrary, SecondRunGivesTheSameFiles) {
  TempDir again;
  const ToolRun run = RunTool(*s_tool, again.path() / "demo", again.path());
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::map<std::string, std::string> first = FilesBelow(demo());
  const std::map<std::string, std::string> second = FilesBelow(again.path() / "demo");
  // With equal counts, finding every name of the first run in the second also proves that the
  // second has no extra file.
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    const auto other = second.find(name);
    ASSERT_NE(other, second.end()) << name;
    // Compared inside EXPECT_TRUE so that a difference does not print whole files.
    EXPECT_TRUE(other->second == bytes) << name << " differs";
  }
}

// Stands outside the fixture, so it also runs where the package is not installed. The variable
// points the tool at a folder that does not exist, and the demo folder must not even be created.
TEST(MakeDemoLibraryWithoutFortunes, NamesThePackageAndWritesNothing) {
  const std::optional<fs::path> tool = ToolPath();
  if (!tool) {
    GTEST_SKIP() << "make-demo-library is not built beside the tests (PAGORIN_BIN_DIR)";
  }
  TempDir folder;
  const ToolRun run = RunTool(*tool, folder.path() / "demo", folder.path(),
                              "PAGORIN_FORTUNES_DIR='" + (folder.path() / "none").string() + "'");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.errors.find("fortunes-ru"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(folder.path() / "demo"));
}

}  // namespace
