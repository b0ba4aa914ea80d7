/*
 * Pins down how drive letters are matched to folders and how DOS paths become host paths. Tables
 * come from a fixed volume list, from the system's real mounts, or by hand through assign();
 * letters mapped in the settings are taken first and mounted discs fill the free ones from D on.
 * Matching names without regard to case needs real directory entries, so those tests build a
 * temporary folder.
 */
#include "platform/drive_table.h"
#include "platform/settings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStorageInfo>

#include <optional>
#include <string>
#include <vector>

namespace {

// Discs stand between other file systems, so letters must follow the order of the discs and not
// the position in the list: /media/cdrom0 is third here but gets D.
const std::vector<MountedVolume> kMounts = {
    {"/sys", "sysfs"},
    {"/", "ext4"},
    {"/media/cdrom0", "iso9660"},
    {"/media/user/Disc Two", "udf"},
    {"/run", "tmpfs"},
};

TEST(DriveTable, CdFileSystemsTakeLettersFromDInMountOrder) {
  MemorySettingsStore settings;
  const DriveTable drives = DriveTable::fromVolumes(settings, kMounts);
  EXPECT_EQ(drives.type('C'), DriveType::Fixed);
  EXPECT_EQ(drives.folder('C'), "/");
  EXPECT_EQ(drives.typeOfRoot("D:\\"), DriveType::CdRom);
  EXPECT_EQ(drives.folder('D'), "/media/cdrom0");
  EXPECT_EQ(drives.folder('e'), "/media/user/Disc Two");
  EXPECT_EQ(drives.type('F'), DriveType::NoRootDir);
  EXPECT_FALSE(drives.folder('F').has_value());
  EXPECT_EQ(drives.type('A'), DriveType::NoRootDir);
}

TEST(DriveTable, LettersMappedInTheSettingsComeFirst) {
  MemorySettingsStore settings;
  settings.writeText("Drives", "D", "/srv/library-disc");
  settings.writeText("Drives", "G", "/srv/other");
  const DriveTable drives = DriveTable::fromVolumes(settings, kMounts);
  EXPECT_EQ(drives.folder('D'), "/srv/library-disc");
  // A mapped folder counts as a CD-ROM although no mount in the list has that path.
  EXPECT_EQ(drives.type('D'), DriveType::CdRom);
  // Mounted discs skip the taken letter.
  EXPECT_EQ(drives.folder('E'), "/media/cdrom0");
  EXPECT_EQ(drives.folder('F'), "/media/user/Disc Two");
  EXPECT_EQ(drives.folder('G'), "/srv/other");
}

TEST(DriveTable, ResolvesPathComponentsWithoutRegardToAsciiCase) {
  TempDir disc;
  disc.write("russian/HISTORY/Book1.rar", "x");
  disc.write("library.#01", "");
  DriveTable drives;
  drives.assign('E', disc.path().string(), DriveType::CdRom);

  EXPECT_EQ(drives.resolve("E:\\RUSSIAN\\History\\BOOK1.RAR"), disc.file("russian/HISTORY/Book1.rar"));
  EXPECT_EQ(drives.resolve("e:\\LIBRARY.#01"), disc.file("library.#01"));
  EXPECT_EQ(drives.resolve("E:\\"), disc.path().string());
  // A missing file still resolves, so that opening it fails with the path that was looked for.
  EXPECT_EQ(drives.resolve("E:\\RUSSIAN\\Poems\\X.RAR"), disc.file("russian/Poems/X.RAR"));
  EXPECT_FALSE(drives.resolve("F:\\RUSSIAN\\X.RAR").has_value());
}

TEST(DriveTable, PathsThatWouldLeaveTheDriveResolveToNothing) {
  TempDir disc;
  disc.write("RUSSIAN/History/A.RAR", "x");
  DriveTable drives;
  drives.assign('E', disc.path().string(), DriveType::CdRom);
  // Dot components are refused even where the result would stay on the drive, as in History\..,
  // and so are an empty component and a path without a drive letter.
  const char* cases[] = {"E:\\RUSSIAN\\..\\..\\etc\\passwd", "E:\\RUSSIAN\\History\\..",
                         "E:\\RUSSIAN\\.\\History\\A.RAR", "E:\\RUSSIAN\\History/../../x.RAR",
                         "E:\\RUSSIAN\\\\A.RAR", "relative\\path", ""};
  for (const char* path : cases) {
    EXPECT_FALSE(drives.resolve(path).has_value()) << path;
  }
  // The length 18 is given because the literal alone would end at the NUL and leave a different
  // path, E:\RUSSIAN\A.
  const std::string withNul("E:\\RUSSIAN\\A\0B.RAR", 18);
  EXPECT_FALSE(drives.resolve(withNul).has_value());
}

TEST(DriveTable, DescribeNamesTheFolderThatWasSearched) {
  DriveTable drives;
  drives.assign('D', "/media/cdrom0", DriveType::CdRom);
  EXPECT_EQ(drives.describe("D:\\RUSSIAN\\Poems\\A.RAR"), "D:\\RUSSIAN\\Poems\\A.RAR (/media/cdrom0)");
  EXPECT_EQ(drives.describe("Q:\\library.#01"), "Q:\\library.#01 (no folder)");
}

TEST(DriveTable, TheSystemsMountedDiscsTakeLettersFromD) {
  MemorySettingsStore settings;
  const DriveTable drives = DriveTable::fromSystem(settings);
  EXPECT_EQ(drives.folder('C'), "/");
  EXPECT_EQ(drives.type('C'), DriveType::Fixed);
  // The expected list comes from Qt's view of the same machine, so the test also works with no
  // disc mounted: then the 23 letters from D to Z must have no folder.
  std::vector<std::string> discs;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.fileSystemType() == "iso9660" || volume.fileSystemType() == "udf") {
      discs.push_back(QFile::encodeName(volume.rootPath()).toStdString());
    }
  }
  for (std::size_t i = 0; i < 23; ++i) {
    const char letter = static_cast<char>('D' + i);
    EXPECT_EQ(drives.folder(letter), i < discs.size() ? std::optional(discs[i]) : std::nullopt) << letter;
  }
}

TEST(DriveTable, MoreDiscsThanLettersStopAtZ) {
  std::vector<MountedVolume> volumes;
  for (int i = 0; i < 30; ++i) {
    volumes.push_back({"/media/disc" + std::to_string(i), i % 2 == 0 ? "iso9660" : "udf"});
  }
  MemorySettingsStore settings;
  settings.writeText("Drives", "F", "/srv/mapped");
  // Thirty discs meet 22 free letters, as F is mapped. D and E take disc0 and disc1, G to Z the
  // twenty from disc2 to disc21, and the last eight get none.
  const DriveTable drives = DriveTable::fromVolumes(settings, volumes);
  EXPECT_EQ(drives.folder('D'), "/media/disc0");
  EXPECT_EQ(drives.folder('E'), "/media/disc1");
  EXPECT_EQ(drives.folder('F'), "/srv/mapped");
  EXPECT_EQ(drives.folder('G'), "/media/disc2");
  EXPECT_EQ(drives.folder('Z'), "/media/disc21");
}

}  // namespace
