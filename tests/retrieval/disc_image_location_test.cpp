/*
 * Checks that a book is found and read alike whether its disc is mapped as a folder or as an ISO
 * image, and on whichever CD drive it lies. The fixture writes two small discs, each with a marker
 * file and one stored archive, and makes an image of each. A test maps the forms it wants in a
 * DriveTable, passes a record from book() to LocateBookArchive, and then copies or extracts what
 * was located. The recorded message boxes show whether the user was asked for a disc.
 */
#include "retrieval/book_extraction.h"
#include "retrieval/disc_location.h"

#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "retrieval/unrar_library.h"
#include "support/disc_image_writer.h"
#include "support/rar_writer.h"
#include "support/dbase_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include "built_unrar_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The disc's number is part of the text, so a book taken from the wrong disc cannot pass for the
// right one. The bytes are in the OEM code page, the form in which the extraction hands them back.
std::string BookText(int disc) { return Utf8ToOem("Книга с диска " + std::to_string(disc) + "\r\n"); }

// The two discs of the library, each as a folder and as an image of it; a drive table maps
// the chosen forms.
class TwoDiscs : public ::testing::Test {
 protected:
  // The folder must be complete before its image is made, because the image is built from the
  // folder's contents. GTEST_SKIP leaves SetUp at once and the test body does not run, so a
  // machine without a tool for images reports a skip and no failure.
  void SetUp() override {
    for (int disc = 1; disc <= 2; ++disc) {
      const std::string folder = "disc" + std::to_string(disc);
      // The marker is empty: the disc's number is in its name alone, LIBRARY.#01 or LIBRARY.#02.
      m_dir.write(folder + "/LIBRARY.#0" + std::to_string(disc), "");
      const std::string text = BookText(disc);
      m_dir.write(folder + "/RUSSIAN/DRAMA/BOOK" + std::to_string(disc) + ".RAR",
                  WriteStoredRar({{"BOOK.TXT", std::vector<std::uint8_t>(text.begin(), text.end())}}));
      std::string error;
      const std::string image = m_dir.file(folder + ".iso");
      if (!MakeIsoImage(m_dir.file(folder), image, {"-iso-level", "1", "-relaxed-filenames"}, error)) {
        GTEST_SKIP() << "no ISO image can be made: " << error;
      }
    }
  }

  std::string folder(int disc) const { return m_dir.file("disc" + std::to_string(disc)); }
  std::string image(int disc) const { return m_dir.file("disc" + std::to_string(disc) + ".iso"); }

  static BookRecord book(int disc) {
    // The storage given to setTexts is static, so it outlives this call and the returned record.
    // Each disc has its own slot, so making the record of disc 2 leaves the texts of disc 1 alone.
    // The index is disc - 1, so only 1 and 2 may be passed.
    static std::string texts[2];
    static const std::string names[] = {"BOOK1", "BOOK2"};
    const std::string genre = Utf8ToAnsi("драма");
    BookRecord record;
    BookTexts bookTexts;
    bookTexts.genre = genre;
    bookTexts.fileName = names[disc - 1];
    record.setTexts(texts[disc - 1], bookTexts);
    record.disc = disc;
    return record;
  }

  TempDir m_dir;
};

// Each mix of folder and image is tried with both drives chosen and both books wanted, 16 lookups
// in all. Disc 1 is in E and disc 2 in F, so with E chosen the book of disc 2 must still come from
// F, and no message box may appear.
TEST_F(TwoDiscs, TheBookOnTheOtherDiscIsTakenFromItsDriveWithoutAPrompt) {
  struct Case {
    const char* name;
    bool firstAsImage;
    bool secondAsImage;
  };
  const Case cases[] = {{"two folders", false, false},
                        {"two images", true, true},
                        {"an image and a folder", true, false},
                        {"a folder and an image", false, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DriveTable drives;
    drives.assign('C', "/", DriveType::Fixed);
    drives.assign('E', test.firstAsImage ? image(1) : folder(1), DriveType::CdRom);
    drives.assign('F', test.secondAsImage ? image(2) : folder(2), DriveType::CdRom);
    for (const char chosen : {'E', 'F'}) {
      for (int disc = 1; disc <= 2; ++disc) {
        SCOPED_TRACE(std::string(1, chosen) + " chosen, disc " + std::to_string(disc));
        RecordingMessageBox messages;
        messages.setCancelAfter(0);
        const std::optional<BookArchiveLocation> location = LocateBookArchive(book(disc), chosen, drives, messages);
        ASSERT_TRUE(location);
        EXPECT_TRUE(messages.boxes().empty());
        const char letter = disc == 1 ? 'E' : 'F';
        EXPECT_EQ(location->drivePath, std::string(1, letter) + ":\\RUSSIAN\\Drama\\BOOK" + std::to_string(disc) + ".RAR");
        const bool inImage = disc == 1 ? test.firstAsImage : test.secondAsImage;
        // A location has either an image or a file path: a book inside an image has no path of its
        // own in the file system.
        EXPECT_EQ(location->image != nullptr, inImage);
        EXPECT_EQ(location->filePath.has_value(), !inImage);
        std::string error;
        // The sealed copy gives both forms a plain file to read, so the archive's bytes can be
        // compared with those in the disc's folder, even when they came out of the image.
        const std::unique_ptr<SealedCopy> copy = SealedCopy::of(ArchiveSource(*location), error);
        ASSERT_TRUE(copy) << error;
        EXPECT_EQ(ReadFile(copy->path()),
                  ReadFile(folder(disc) + "/RUSSIAN/DRAMA/BOOK" + std::to_string(disc) + ".RAR"));
      }
    }
  }
}

// Four CD drives are mapped and none holds disc 2: disc 1 as an image, the same disc as a folder,
// an unreadable image, and a folder without a marker. The unreadable one must be passed over
// without a message of its own.
TEST_F(TwoDiscs, ThePromptComesOnlyWhenNoDriveHoldsTheDisc) {
  TempDir damaged;
  // 64 sectors of 2048 bytes reach well past sector 16, where an ISO 9660 image has its first
  // volume descriptor, but they hold nothing except 0x01 bytes.
  const std::string broken = damaged.write("broken.iso", std::string(64 * 2048, '\x01'));
  DriveTable drives;
  drives.assign('E', image(1), DriveType::CdRom);
  drives.assign('F', folder(1), DriveType::CdRom);  // the same disc twice
  drives.assign('G', broken, DriveType::CdRom);
  drives.assign('H', damaged.path().string(), DriveType::CdRom);
  // A disc 2 on a drive that is no CD drive is not looked at.
  drives.assign('C', folder(2), DriveType::Fixed);
  RecordingMessageBox messages;
  // OK makes the drives be looked at again, still without disc 2, and Cancel ends the search: two
  // boxes and no location.
  messages.script({MessageAnswer::Ok, MessageAnswer::Cancel});
  EXPECT_FALSE(LocateBookArchive(book(2), 'E', drives, messages));
  ASSERT_EQ(messages.boxes().size(), 2u);
  EXPECT_EQ(messages.boxes()[0].text, "Вставьте диск номер 2 в драйв E: (" + image(1) + ")");
  EXPECT_EQ(messages.boxes()[0].caption, "Смените Диск");
}

// The chosen drive E keeps disc 1 throughout. The image of disc 2 appears behind F during the
// first prompt, so the look after OK has to cover the other drives and read F's image anew.
TEST_F(TwoDiscs, TheDiscThatTurnsUpWhileThePromptIsUpIsTaken) {
  DriveTable drives;
  drives.assign('E', image(1), DriveType::CdRom);
  drives.assign('F', m_dir.file("elsewhere.iso"), DriveType::CdRom);  // not there yet
  class CopyingMessageBox final : public MessageBoxSeam {
   public:
    CopyingMessageBox(std::string from, std::string to) : m_from(std::move(from)), m_to(std::move(to)) {}
    MessageAnswer show(std::string_view, std::string_view, MessageButtons, MessageOwner) override {
      ++m_prompts;
      // The stream is a temporary, closed at the end of this statement, so the image is complete
      // on the disk before the answer is returned.
      std::ofstream(m_to, std::ios::binary) << ReadFile(m_from);
      // Cancel from the fourth prompt on ends the loop if the image is never noticed; the test
      // then fails instead of hanging.
      return m_prompts > 3 ? MessageAnswer::Cancel : MessageAnswer::Ok;
    }
    int m_prompts = 0;

   private:
    std::string m_from;
    std::string m_to;
  } messages(image(2), m_dir.file("elsewhere.iso"));
  const std::optional<BookArchiveLocation> location = LocateBookArchive(book(2), 'E', drives, messages);
  ASSERT_TRUE(location);
  EXPECT_EQ(messages.m_prompts, 1);
  EXPECT_EQ(location->drivePath, "F:\\RUSSIAN\\Drama\\BOOK2.RAR");
}

TEST_F(TwoDiscs, TheBookFromAnImageEqualsTheBookFromTheFolder) {
  ASSERT_FALSE(BuiltUnrarLibrary().empty()) << "libunrar.so has not been built beside the tests";
  for (int disc = 1; disc <= 2; ++disc) {
    SCOPED_TRACE(disc);
    std::optional<std::string> texts[2];
    // Pass 0 reads the folder and pass 1 the image, each through a drive table of its own, so
    // nothing but the form of the disc differs.
    for (int asImage = 0; asImage < 2; ++asImage) {
      DriveTable drives;
      drives.assign('E', asImage != 0 ? image(disc) : folder(disc), DriveType::CdRom);
      RecordingMessageBox messages;
      RecordingProgress progress;
      const std::optional<BookArchiveLocation> location = LocateBookArchive(book(disc), 'E', drives, messages);
      ASSERT_TRUE(location);
      texts[asImage] = ExtractBookText(*location, messages, progress);
      EXPECT_TRUE(messages.boxes().empty());
    }
    ASSERT_TRUE(texts[0]);
    // The optionals themselves are compared, so a failed extraction from the image also counts as
    // a difference.
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_EQ(*texts[0], BookText(disc));
  }
}

TEST_F(TwoDiscs, AnArchiveBeyondTheEndOfItsImageGivesTheArchivesOwnMessage) {
  ASSERT_FALSE(BuiltUnrarLibrary().empty()) << "libunrar.so has not been built beside the tests";
  // The image cut inside the archive: the folders and the (empty) marker are whole.
  const std::string bytes = ReadFile(image(1));
  // The archive's bytes are searched for in the image to learn where its data starts. The cut then
  // keeps the first 10 bytes of the archive, so its directory entry points past the end of the
  // file.
  const std::size_t archiveAt = bytes.find(ReadFile(folder(1) + "/RUSSIAN/DRAMA/BOOK1.RAR"));
  ASSERT_NE(archiveAt, std::string::npos);
  TempDir cut;
  DriveTable drives;
  drives.assign('E', cut.write("short.iso", bytes.substr(0, archiveAt + 10)), DriveType::CdRom);
  RecordingMessageBox messages;
  RecordingProgress progress;
  const std::optional<BookArchiveLocation> location = LocateBookArchive(book(1), 'E', drives, messages);
  // Finding the book needs only the marker and the folders, so it succeeds without a prompt. The
  // damage shows when the archive is read, and the one message must name the book by its drive
  // path.
  ASSERT_TRUE(location);
  EXPECT_TRUE(messages.boxes().empty());
  EXPECT_TRUE(location->image);
  EXPECT_FALSE(ExtractBookText(*location, messages, progress));
  ASSERT_EQ(messages.boxes().size(), 1u);
  EXPECT_EQ(messages.boxes()[0].caption, "Error");
  EXPECT_NE(messages.boxes()[0].text.find("E:\\RUSSIAN\\Drama\\BOOK1.RAR"), std::string::npos)
      << messages.boxes()[0].text;
}

}  // namespace
