#include "platform/drive_table.h"
#include "platform/settings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kMounts =
    "sysfs /sys sysfs rw,nosuid 0 0\n"
    "/dev/sda1 / ext4 rw,relatime 0 0\n"
    "/dev/sr0 /media/cdrom0 iso9660 ro,nosuid 0 0\n"
    "/dev/loop3 /media/user/Disc\\040Two udf ro 0 0\n"
    "tmpfs /run tmpfs rw 0 0\n";

TEST(DriveTable, CdFileSystemsTakeLettersFromDInMountOrder) {
  MemorySettingsStore settings;
  const DriveTable drives = DriveTable::fromMountsText(settings, kMounts);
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
  const DriveTable drives = DriveTable::fromMountsText(settings, kMounts);
  EXPECT_EQ(drives.folder('D'), "/srv/library-disc");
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
  const char* cases[] = {"E:\\RUSSIAN\\..\\..\\etc\\passwd", "E:\\RUSSIAN\\History\\..",
                         "E:\\RUSSIAN\\.\\History\\A.RAR", "E:\\RUSSIAN\\History/../../x.RAR",
                         "E:\\RUSSIAN\\\\A.RAR", "relative\\path", ""};
  for (const char* path : cases) {
    EXPECT_FALSE(drives.resolve(path).has_value()) << path;
  }
  const std::string withNul("E:\\RUSSIAN\\A\0B.RAR", 18);
  EXPECT_FALSE(drives.resolve(withNul).has_value());
}

TEST(DriveTable, DescribeNamesTheFolderThatWasSearched) {
  DriveTable drives;
  drives.assign('D', "/media/cdrom0", DriveType::CdRom);
  EXPECT_EQ(drives.describe("D:\\RUSSIAN\\Poems\\A.RAR"), "D:\\RUSSIAN\\Poems\\A.RAR (/media/cdrom0)");
  EXPECT_EQ(drives.describe("Q:\\library.#01"), "Q:\\library.#01 (no folder)");
}

TEST(DriveTable, ReadsTheSystemMountsFile) {
  TempDir folder;
  const std::string mounts = folder.write("mounts", "/dev/sr1 /mnt/disc iso9660 ro 0 0\n");
  MemorySettingsStore settings;
  EXPECT_EQ(DriveTable::fromSystem(settings, mounts).folder('D'), "/mnt/disc");
  // A missing mounts file leaves only C:.
  const DriveTable bare = DriveTable::fromSystem(settings, folder.file("absent"));
  EXPECT_EQ(bare.folder('C'), "/");
  EXPECT_FALSE(bare.folder('D').has_value());
}

}  // namespace
