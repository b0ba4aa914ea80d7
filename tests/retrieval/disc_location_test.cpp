/*
 * Checks how a book record and a drive letter become the place of an archive, and what the user is
 * told on the way. The fixture maps a temporary folder as drive E; tests that need several discs
 * map fresh folders in tables of their own. ReadDiscNumber is tested alone on the marker files,
 * then LocateBookArchive on the genre's folder, the disc prompt and the file name. Message boxes
 * are answered from a script or by a class that changes the disc, so that no prompt waits for a
 * person.
 */
#include "retrieval/disc_location.h"

#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "support/fifo_guard.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A disc in drive E: a folder, mapped the way the settings map a mounted disc.
class DiscInDrive : public ::testing::Test {
 protected:
  // The table holds the folder's path, not its contents, so a test can still write files to the
  // disc or swap them later.
  DiscInDrive() { m_drives.assign('E', m_disc.path().string(), DriveType::CdRom); }

  void putMarkers(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      m_disc.write(name, "");
    }
  }

  // A book as the book table holds it: texts in code page 1251.
  BookRecord book(const std::string& genreUtf8, const std::string& fileName, int disc) {
    // The genre is converted because records hold code page 1251, while the literals in the tests
    // are UTF-8. The file name is passed on byte for byte.
    const std::string genre = Utf8ToAnsi(genreUtf8);
    BookRecord record;
    BookTexts bookTexts;
    bookTexts.genre = genre;
    bookTexts.fileName = fileName;
    // The record's texts are stored in the fixture's m_texts, which outlives the record. Each call
    // uses the same string again, so work with one record at a time.
    record.setTexts(m_texts, bookTexts);
    record.disc = disc;
    return record;
  }

  TempDir m_disc;
  DriveTable m_drives;
  std::string m_texts;
};

// Each case builds a disc from files and folders and gives the number expected. 0 stands for no
// known disc, which covers an empty folder, a marker with an unknown number and a drive that is
// not mapped.
TEST_F(DiscInDrive, DiscNumberFollowsTheMarkerFiles) {
  struct Case {
    std::vector<const char*> files;
    std::vector<const char*> folders;
    int expected;
  };
  const std::vector<Case> cases = {
      {{}, {}, 0},
      {{"library.#01"}, {}, 1},
      {{"library.#02"}, {}, 2},
      {{"library.#01", "library.#02"}, {}, 2},  // both tried, the second wins
      {{"LIBRARY.#01"}, {}, 1},                 // a disc mounted without its names' case
      {{}, {"library.#01"}, 0},                 // a folder is no marker file
      {{"library.#03"}, {}, 0},
  };
  for (const Case& c : cases) {
    TempDir disc;
    for (const char* file : c.files) {
      disc.write(file, "");
    }
    for (const char* folder : c.folders) {
      std::filesystem::create_directories(disc.path() / folder);
    }
    DriveTable drives;
    drives.assign('E', disc.path().string(), DriveType::CdRom);
    EXPECT_EQ(ReadDiscNumber('E', drives), c.expected) << "case with " << c.files.size() << " files";
  }
  // A drive without a folder holds no disc.
  EXPECT_EQ(ReadDiscNumber('Q', m_drives), 0);
}

// Opening a FIFO for reading normally blocks until something opens it for writing, so a check that
// simply opened the marker would hang. Both calls run under a guard that reports whether they
// finished by themselves.
TEST_F(DiscInDrive, AFifoAsMarkerFileIsNoMarkerAndDoesNotHoldTheCheck) {
  const std::string fifo = (m_disc.path() / "library.#01").string();
  ASSERT_TRUE(MakeFifo(fifo));
  // The start value differs from every disc number, so the 0 below must have come from the call.
  int disc = -1;
  EXPECT_TRUE(FinishesWithoutWaitingOnFifos([&] { disc = ReadDiscNumber('E', m_drives); }, {fifo}));
  EXPECT_EQ(disc, 0);

  RecordingMessageBox messages;
  // The book wants disc 1 and the FIFO does not count as its marker, so one prompt appears. Cancel
  // then ends the search without a location.
  messages.script({MessageAnswer::Cancel});
  std::optional<BookArchiveLocation> location;
  const BookRecord record = book("драма", "BOOK", 1);
  EXPECT_TRUE(FinishesWithoutWaitingOnFifos(
      [&] { location = LocateBookArchive(record, 'E', m_drives, messages); }, {fifo}));
  EXPECT_FALSE(location.has_value());
  ASSERT_EQ(messages.boxes().size(), 1u);
  EXPECT_EQ(messages.boxes()[0].caption, "Смените Диск");
  EXPECT_EQ(messages.boxes()[0].text, "Вставьте диск номер 1 в драйв E: (" + m_disc.path().string() + ")");
}

// The genre picks the folder History under RUSSIAN. The drive path keeps that spelling whatever
// the disc uses, while filePath must give the names as they are on the disc, since a
// case-sensitive file system finds nothing else.
TEST_F(DiscInDrive, AHistoryBookOnDriveEIsFiledUnderRussianHistory) {
  // The disc as mastered, and a disc mounted without its names' case.
  for (const char* onDisc : {"RUSSIAN/History/KARAMZIN.RAR", "russian/history/karamzin.rar"}) {
    SCOPED_TRACE(onDisc);
    TempDir disc;
    disc.write(onDisc, "archive");
    DriveTable drives;
    drives.assign('E', disc.path().string(), DriveType::CdRom);
    RecordingMessageBox messages;
    const std::optional<BookArchiveLocation> location =
        LocateBookArchive(book("история", "KARAMZIN", 0), 'E', drives, messages);
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->drivePath, "E:\\RUSSIAN\\History\\KARAMZIN.RAR");
    EXPECT_EQ(location->displayPath, "E:\\RUSSIAN\\History\\KARAMZIN.RAR (" + disc.path().string() + ")");
    EXPECT_EQ(location->filePath, (disc.path() / onDisc).string());
    EXPECT_TRUE(messages.boxes().empty());
  }
}

TEST_F(DiscInDrive, AFileNameWithControlCharactersIsShownEscapedAndStillFound) {
  // The hex escape ends before Z, which is no hex digit, so the name holds the single byte 0x01
  // there and a tab at its end.
  const std::string name = "KARAM\x01ZIN\t";
  m_disc.write("RUSSIAN/History/" + name + ".RAR", "archive");
  RecordingMessageBox messages;
  const std::optional<BookArchiveLocation> location =
      LocateBookArchive(book("история", name, 0), 'E', m_drives, messages);
  ASSERT_TRUE(location.has_value());
  // Only the path meant for display is escaped, the tab as \x09 for instance. The drive path and
  // the file path keep the raw bytes, or the archive could not be found under its name.
  EXPECT_EQ(location->drivePath, "E:\\RUSSIAN\\History\\" + name + ".RAR");
  EXPECT_EQ(location->displayPath, "E:\\RUSSIAN\\History\\KARAM\\x01ZIN\\x09.RAR (" + m_disc.path().string() + ")");
  EXPECT_EQ(location->filePath, (m_disc.path() / ("RUSSIAN/History/" + name + ".RAR")).string());
}

// The genre must match a table entry exactly: a capital first letter or one letter more is already
// refused. The row with %s shows that the genre's text is not taken as a format string.
TEST_F(DiscInDrive, AGenreOutsideTheTableIsReportedAndNothingIsLocated) {
  struct Case {
    std::string genre;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"История", "История"},
      {"историяX", "историяX"},
      {"роман %s", "роман %s"},
      {"исто\x01рия\r\n", "исто\\x01рия\\x0D\\x0A"},  // a damaged field, shown as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.genre);
    RecordingMessageBox messages;
    EXPECT_FALSE(LocateBookArchive(book(c.genre, "X", 0), 'E', m_drives, messages).has_value());
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text, "Illegal Type: " + c.shown);
    EXPECT_EQ(messages.boxes()[0].caption, "Base Error");
    EXPECT_EQ(messages.boxes()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.boxes()[0].owner, MessageOwner::Window);
  }
}

// Every look that does not find the book's disc costs one prompt: OK leads to another look and
// Cancel gives up. The answers OK, OK, Cancel on an unchanged drive therefore make three prompts
// and no location. With both markers present the disc counts as number 2, so a book of disc 1 is
// asked for even though its marker is there.
TEST_F(DiscInDrive, TheDiscPromptRepeatsUntilTheRightDiscOrACancel) {
  struct Case {
    const char* name;
    int bookDisc;
    std::vector<const char*> markers;
    std::vector<MessageAnswer> answers;
    std::size_t expectedPrompts;
    bool located;
  };
  using A = MessageAnswer;
  const std::vector<Case> cases = {
      {"right disc in", 1, {"library.#01"}, {}, 0, true},
      {"disc 0 needs no disc", 0, {}, {}, 0, true},
      {"both markers count as disc 2", 1, {"library.#01", "library.#02"}, {A::Cancel}, 1, false},
      {"empty drive, disc 1", 1, {}, {A::Cancel}, 1, false},
      {"OK without a change asks again", 2, {}, {A::Ok, A::Ok, A::Cancel}, 3, false},
      {"wrong disc 1 for a disc 2 book", 2, {"library.#01"}, {A::Ok, A::Cancel}, 2, false},
      {"disc 3 is never in", 3, {"library.#01", "library.#02"}, {A::Ok, A::Ok, A::Ok, A::Ok, A::Cancel}, 5,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir disc;
    for (const char* marker : c.markers) {
      disc.write(marker, "");
    }
    DriveTable drives;
    drives.assign('E', disc.path().string(), DriveType::CdRom);
    RecordingMessageBox messages;
    // The answers are added one at a time, in the order in which the prompts will use them.
    for (MessageAnswer answer : c.answers) {
      messages.script({answer});
    }
    messages.setCancelAfter(c.expectedPrompts + 1);  // a loop that never ends fails instead
    const std::optional<BookArchiveLocation> location =
        LocateBookArchive(book("детектив", "CHASE", c.bookDisc), 'E', drives, messages);
    EXPECT_EQ(location.has_value(), c.located);
    ASSERT_EQ(messages.boxes().size(), c.expectedPrompts);
    // Repeated prompts must not differ from the first: each one names the book's disc and the
    // folder of the chosen drive.
    for (const RecordingMessageBox::Box& box : messages.boxes()) {
      EXPECT_EQ(box.text,
                "Вставьте диск номер " + std::to_string(c.bookDisc) + " в драйв E: (" + disc.path().string() + ")");
      EXPECT_EQ(box.caption, "Смените Диск");
      EXPECT_EQ(box.buttons, MessageButtons::OkCancel);
      EXPECT_EQ(box.owner, MessageOwner::Window);
    }
  }
}

// The text in brackets depends on the chosen drive first: if it has a folder, that folder is
// named, whatever the drive's type. Without one, the message depends on whether the table has a CD
// drive at another letter, because the user must then do different things in the settings.
TEST(DiscPrompt, NamesTheDrivesFolderOrSaysPlainlyThatNoneIsKnown) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, DriveType>> drives;  // each with a folder of its own
    char drive;
    std::string expected;
  };
  const std::string start = "Вставьте диск номер 1 в драйв ";
  const std::vector<Case> cases = {
      {"the drive's folder", {{'C', DriveType::Fixed}, {'D', DriveType::CdRom}}, 'D', start + "D: (/folders/D)"},
      {"a drive that is no CD drive still has a folder", {{'C', DriveType::Fixed}}, 'C', start + "C: (/folders/C)"},
      {"no CD drive and no folder at all",
       {{'C', DriveType::Fixed}},
       'A',
       start + "A: (компакт-дисковод не найден и папка диска не выбрана: выберите её в меню «Настройки», "
               "«Компакт диск», кнопкой «Папка...»)"},
      {"a CD drive elsewhere, none at this letter",
       {{'C', DriveType::Fixed}, {'E', DriveType::CdRom}},
       'A',
       start + "A: (у драйва A: нет папки: выберите дисковод в меню «Настройки», «Компакт диск»)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveTable drives;
    for (const auto& [letter, type] : c.drives) {
      // These folders need not exist. No marker can be read from them, so each case comes to the
      // prompt.
      drives.assign(letter, std::string("/folders/") + letter, type);
    }
    RecordingMessageBox messages;
    messages.script({MessageAnswer::Cancel});
    const std::string genre = Utf8ToAnsi("детектив");
    std::string texts;
    BookRecord record;
    BookTexts bookTexts;
    bookTexts.genre = genre;
    bookTexts.fileName = "CHASE";
    record.setTexts(texts, bookTexts);
    record.disc = 1;
    EXPECT_FALSE(LocateBookArchive(record, c.drive, drives, messages).has_value());
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text, c.expected);
  }
}

// Answers OK and, like a user, puts a disc in the drive while the prompt is up.
class ChangingDiscMessageBox final : public MessageBoxSeam {
 public:
  // The callback gets the number of the prompt, counted from 1, and runs before the answer is
  // returned, so the next look already sees the changed disc.
  explicit ChangingDiscMessageBox(std::function<void(int)> changeDisc) : m_changeDisc(std::move(changeDisc)) {}
  MessageAnswer show(std::string_view, std::string_view, MessageButtons, MessageOwner) override {
    m_changeDisc(++m_prompts);
    // The eleventh prompt is cancelled, so a search that never accepts the disc still ends.
    return m_prompts > 10 ? MessageAnswer::Cancel : MessageAnswer::Ok;
  }
  int prompts() const { return m_prompts; }

 private:
  std::function<void(int)> m_changeDisc;
  int m_prompts = 0;
};

// The first OK comes with disc 1 still in the drive and must lead to a second prompt. The swap
// happens during that one, so the look after it finds disc 2 and no third prompt follows.
TEST_F(DiscInDrive, TheDriveIsLookedAtAgainAfterEachOk) {
  putMarkers({"library.#01"});
  // First the user puts in the same disc again, then the right one.
  ChangingDiscMessageBox messages([this](int prompt) {
    if (prompt == 2) {
      std::filesystem::remove(m_disc.path() / "library.#01");
      m_disc.write("library.#02", "");
    }
  });
  const std::optional<BookArchiveLocation> location =
      LocateBookArchive(book("фэнтази", "DRAGONS", 2), 'E', m_drives, messages);
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(messages.prompts(), 2);
  EXPECT_EQ(location->drivePath, "E:\\RUSSIAN\\Fantasy\\DRAGONS.RAR");
}

// A separator, a parent folder or a NUL in the file name must not lead to a file. The name still
// appears unchanged in the drive path, and no message is shown at this stage.
TEST_F(DiscInDrive, AFileNameThatWouldLeaveItsFolderResolvesToNothing) {
  m_disc.write("RUSSIAN/History/SAFE.RAR", "archive");
  // This archive lies where ..\SAFE would lead from History. The empty filePath therefore shows
  // that the name was refused, not that there was no file to find.
  m_disc.write("RUSSIAN/SAFE.RAR", "archive");
  // The length is given for the last name because the string would otherwise end at the NUL and
  // become a plain SA.
  const std::string kUnsafe[] = {"..\\SAFE", "..", "A/B", "sub\\SAFE", std::string("SA\0FE", 5)};
  for (const std::string& fileName : kUnsafe) {
    SCOPED_TRACE(fileName);
    RecordingMessageBox messages;
    const std::optional<BookArchiveLocation> location =
        LocateBookArchive(book("история", fileName, 0), 'E', m_drives, messages);
    ASSERT_TRUE(location.has_value());  // the opening fails later, with the archive's own message
    EXPECT_EQ(location->drivePath, "E:\\RUSSIAN\\History\\" + fileName + ".RAR");
    EXPECT_EQ(location->filePath, std::nullopt);
    EXPECT_TRUE(messages.boxes().empty());
  }
}

// F is not in the table. The book wants disc 0, so nothing has to be read from the drive and no
// prompt comes: the drive path is still built from genre and name, and only the file is lacking.
TEST_F(DiscInDrive, ADriveWithoutAFolderGivesThePathButNoFile) {
  RecordingMessageBox messages;
  const std::optional<BookArchiveLocation> location =
      LocateBookArchive(book("юмор прог.", "JOKES", 0), 'F', m_drives, messages);
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(location->drivePath, "F:\\RUSSIAN\\Humor_pr\\JOKES.RAR");
  EXPECT_EQ(location->displayPath, "F:\\RUSSIAN\\Humor_pr\\JOKES.RAR (no folder)");
  EXPECT_EQ(location->filePath, std::nullopt);
}

}  // namespace
