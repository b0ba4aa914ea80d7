/*
 * Checks how drive paths resolve when one letter stands for an ISO image and another for the
 * folder it was made from. The fixture puts the image on E: and the folder on F:, and
 * ResolveDriveFile leads to an image entry, to a folder path or, when nothing is found, to
 * neither. The later tests cover the image objects that DiscImage::open shares and the copies that
 * SealedCopy makes of an entry.
 */
#include "discs/disc_fixture.h"
#include "discs/disc_image.h"
#include "discs/drive_files.h"
#include "platform/drive_table.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace {

// Level 1 holds names to 8.3; the relaxed option lets the # of LIBRARY.#01 stay.
const std::vector<std::string> kLevelOne = {"-iso-level", "1", "-relaxed-filenames"};

class DriveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_image = m_disc.image("disc.iso", kLevelOne, error);
    // A skip in SetUp keeps the test body from running, so each test can rely on m_image and both
    // drives being set.
    if (m_image.empty()) {
      GTEST_SKIP() << "no ISO image can be made: " << error;
    }
    m_drives.assign('E', m_image, DriveType::CdRom);
    m_drives.assign('F', m_disc.folder, DriveType::CdRom);
  }

  DiscFixture m_disc;
  std::string m_image;
  DriveTable m_drives;
};

TEST_F(DriveFiles, AnImageLetterAndAFolderLetterGiveTheSameFiles) {
  EXPECT_EQ(DriveImagePath(m_drives, 'e'), m_image);
  EXPECT_FALSE(DriveImagePath(m_drives, 'F'));
  for (const char* path : {"E:\\RUSSIAN\\HISTORY\\BOOK1.RAR", "E:\\russian\\history\\book1.rar", "E:\\library.#01"}) {
    SCOPED_TRACE(path);
    const DriveFile file = ResolveDriveFile(m_drives, path);
    ASSERT_TRUE(file.inImage()) << file.error;
    EXPECT_FALSE(file.folderPath);
    EXPECT_TRUE(IsReadableDriveFile(m_drives, path));
  }
  const DriveFile folderFile = ResolveDriveFile(m_drives, "F:\\RUSSIAN\\HISTORY\\BOOK1.RAR");
  ASSERT_TRUE(folderFile.folderPath);
  EXPECT_FALSE(folderFile.inImage());
  const DriveFile imageFile = ResolveDriveFile(m_drives, "E:\\RUSSIAN\\HISTORY\\BOOK1.RAR");
  std::string bytes;
  std::string error;
  ASSERT_TRUE(imageFile.image->volume().readAll(imageFile.entry, bytes, 1 << 30, error)) << error;
  EXPECT_EQ(bytes, ReadWholeFile(*folderFile.folderPath));
}

TEST_F(DriveFiles, PathsThatLeaveTheDriveOrNameNoFileFindNothing) {
  // LIBRARY.#01 and BOOK1.RAR are on the disc, so the dot parts, the forward slash and the lacking
  // colon are what make those paths fail. The others name a missing file, a folder with a trailing
  // backslash and a letter with no drive.
  for (const char* path : {"E:\\RUSSIAN\\..\\LIBRARY.#01", "E:\\.\\LIBRARY.#01", "E:\\RUSSIAN/HISTORY\\BOOK1.RAR",
                           "E:\\LIBRARY.#02", "E:\\RUSSIAN\\HISTORY\\", "G:\\LIBRARY.#01", "E\\LIBRARY.#01"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ResolveDriveFile(m_drives, path).inImage());
    EXPECT_FALSE(IsReadableDriveFile(m_drives, path));
  }
  // A folder is no readable file, in the image or out of it.
  EXPECT_TRUE(ResolveDriveFile(m_drives, "E:\\RUSSIAN").inImage());
  // A bare drive letter stands for the root folder of the image.
  EXPECT_TRUE(ResolveDriveFile(m_drives, "E:").inImage());
  EXPECT_FALSE(IsReadableDriveFile(m_drives, "E:\\RUSSIAN"));
  EXPECT_FALSE(IsReadableDriveFile(m_drives, "F:\\RUSSIAN"));
}

TEST_F(DriveFiles, ADamagedImageGivesItsReasonAndNoFile) {
  TempDir dir;
  // Forty sectors of 2048 bytes reach past sector 16, where ISO 9660 volume descriptors begin, so
  // the image is refused for its contents and not for being too short.
  const std::string damaged = dir.write("damaged.iso", std::string(40 * 2048, 'x'));
  m_drives.assign('G', damaged, DriveType::CdRom);
  const DriveFile file = ResolveDriveFile(m_drives, "G:\\LIBRARY.#01");
  EXPECT_FALSE(file.inImage());
  EXPECT_FALSE(file.folderPath);
  EXPECT_EQ(file.error, "the image holds no ISO 9660 volume");
}

TEST_F(DriveFiles, AnImageIsReadOnceUntilTheFileChanges) {
  std::string error;
  const std::shared_ptr<const DiscImage> first = DiscImage::open(m_image, error);
  ASSERT_TRUE(first) << error;
  // Compares the pointers: the second open has to hand out the same object, not an equal one.
  EXPECT_EQ(DiscImage::open(m_image, error), first);
  // Another image in its place (a new inode) is read anew.
  const std::string other = m_disc.image("other.iso", {"-J"}, error);
  ASSERT_FALSE(other.empty()) << error;
  // Both images lie in the fixture's directory, so the rename puts the new file at the old path in
  // one step. The variable first still holds the old object, so its address cannot be reused and
  // the inequality below means something.
  ASSERT_EQ(::rename(other.c_str(), m_image.c_str()), 0);
  const std::shared_ptr<const DiscImage> second = DiscImage::open(m_image, error);
  ASSERT_TRUE(second) << error;
  EXPECT_NE(second, first);
  EXPECT_EQ(second->volume().names(), IsoVolume::Names::Joliet);
}

TEST_F(DriveFiles, TheSealedCopyHoldsOnlyTheFileAndCannotBeChanged) {
  const DriveFile file = ResolveDriveFile(m_drives, "E:\\RUSSIAN\\HISTORY\\BOOK1.RAR");
  ASSERT_TRUE(file.inImage());
  std::string error;
  const std::unique_ptr<SealedCopy> copy = SealedCopy::of(ImageFileSource(file.image, file.entry), error);
  ASSERT_TRUE(copy) << error;
  EXPECT_EQ(ReadWholeFile(copy->path()), m_disc.files.at("RUSSIAN/HISTORY/BOOK1.RAR"));
  struct stat info {};
  ASSERT_EQ(::fstat(copy->fd(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(static_cast<std::size_t>(info.st_size), m_disc.files.at("RUSSIAN/HISTORY/BOOK1.RAR").size());
  // A descriptor opened only for reading would fail with EBADF; EPERM shows that the file itself
  // refuses the write.
  EXPECT_EQ(::pwrite(copy->fd(), "x", 1, 0), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(::ftruncate(copy->fd(), 10), 0);
  const int reopened = ::open(copy->path().c_str(), O_RDWR);
  // Either outcome will do: the path may refuse to open for writing, or it opens and the write
  // fails.
  if (reopened >= 0) {
    EXPECT_EQ(::write(reopened, "x", 1), -1);
    ::close(reopened);
  }
  const DriveFile folder = ResolveDriveFile(m_drives, "E:\\RUSSIAN");
  // A folder resolves to an entry too, but it has no bytes to copy, so no copy may come of it.
  EXPECT_FALSE(SealedCopy::of(ImageFileSource(folder.image, folder.entry), error));
}

}  // namespace
