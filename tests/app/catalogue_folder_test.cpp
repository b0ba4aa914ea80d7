/*
 * Checks which folder the catalogue is taken from and how its file is found in a folder whatever
 * the case of its name. The folder tests map drive letters onto real temporary folders, store the
 * chosen letter in a memory settings store and compare the path that comes back.
 */
#include "app/catalogue_folder.h"
#include "platform/drive_table.h"
#include "platform/settings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Folders {
  // Must stay the first member: the paths below are initialised from it in declaration order. They
  // are only names until a test creates or writes into them.
  TempDir root;
  std::filesystem::path disc = root.path() / "disc";
  std::filesystem::path data = root.path() / "data";
  std::filesystem::path home = root.path() / "home";
};

TEST(ChooseCatalogueFolder, PrefersTheChosenDriveThenTheDataFolderThenHome) {
  struct Case {
    bool onDisc;
    bool inData;
    const char* expected;
  } cases[] = {{true, true, "disc"}, {true, false, "disc"}, {false, true, "data"}, {false, false, "home"}};
  for (const Case& c : cases) {
    Folders folders;
    // Disc and home exist in every case, so with both flags false it is the missing file that
    // rules the disc out.
    std::filesystem::create_directories(folders.disc);
    std::filesystem::create_directories(folders.home);
    if (c.onDisc) folders.root.write("disc/textsr.dbf", "x");
    if (c.inData) folders.root.write("data/textsr.dbf", "x");
    MemorySettingsStore settings;
    settings.writeInt("CD", "CDdrive", 'E');
    DriveTable drives;
    drives.assign('E', folders.disc.string(), DriveType::CdRom);
    EXPECT_EQ(ChooseCatalogueFolder(settings, drives, folders.data, folders.home),
              folders.root.path() / c.expected)
        << c.onDisc << c.inData;
  }
}

// C is passed over as a fixed drive although its letter comes first, so F is the answer.
TEST(ChooseCatalogueFolder, WithoutAChosenDriveTheFirstCdRomCounts) {
  Folders folders;
  folders.root.write("disc/textsr.dbf", "x");
  MemorySettingsStore settings;
  DriveTable drives;
  drives.assign('C', "/", DriveType::Fixed);
  drives.assign('F', folders.disc.string(), DriveType::CdRom);
  EXPECT_EQ(ChooseCatalogueFolder(settings, drives, folders.data, folders.home), folders.disc);
  // A chosen drive without a folder falls through to home.
  settings.writeInt("CD", "CDdrive", 'K');
  // F still holds a catalogue here, so the search for a CD-ROM runs only while no drive is chosen.
  EXPECT_EQ(ChooseCatalogueFolder(settings, drives, folders.data, folders.home), folders.home);
}

TEST(CatalogueFileIn, MatchesTheNameInAnyCaseAndPrefersTheExactOne) {
  struct Case {
    std::vector<const char*> files;
    const char* expected;
  } cases[] = {
      {{"textsr.dbf"}, "textsr.dbf"},
      {{"TEXTSR.DBF"}, "TEXTSR.DBF"},
      {{"TextSr.Dbf"}, "TextSr.Dbf"},
      {{"TEXTSR.DBF", "textsr.dbf"}, "textsr.dbf"},
      {{"textsr.dbf.bak", "xtextsr.dbf"}, "textsr.dbf"},  // none: the bare name, which then fails
      {{}, "textsr.dbf"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, or an exact name left by an earlier one would win.
    TempDir folder;
    for (const char* file : c.files) {
      folder.write(file, "x");
    }
    EXPECT_EQ(CatalogueFileIn(folder.path()), folder.path() / c.expected) << c.expected;
  }
}

TEST(ChooseCatalogueFolder, ADiscWithItsNamesInCapitalsHoldsTheCatalogue) {
  Folders folders;
  folders.root.write("disc/TEXTSR.DBF", "x");
  MemorySettingsStore settings;
  settings.writeInt("CD", "CDdrive", 'E');
  DriveTable drives;
  drives.assign('E', folders.disc.string(), DriveType::CdRom);
  EXPECT_EQ(ChooseCatalogueFolder(settings, drives, folders.data, folders.home), folders.disc);
}

}  // namespace
