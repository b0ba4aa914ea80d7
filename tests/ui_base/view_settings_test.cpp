#include "ui_base/view_settings.h"
#include "platform/drive_table.h"
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

DriveTable DrivesWithCdRoms(std::initializer_list<char> letters) {
  DriveTable drives;
  drives.assign('C', "/", DriveType::Fixed);
  for (char letter : letters) {
    drives.assign(letter, "/media/cd", DriveType::CdRom);
  }
  return drives;
}

std::vector<std::uint8_t> StoredFont(std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 0);
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i + 1);
  }
  return bytes;
}

TEST(ViewSettings, EmptyStoreGivesTheDefaults) {
  MemorySettingsStore store;
  ViewSettings settings;
  settings.load(store, DriveTable());
  EXPECT_EQ(settings.viewFont.lfHeight, 16);
  EXPECT_EQ(settings.viewFont.lfWeight, 400);
  EXPECT_EQ(settings.viewFont.lfCharSet, 204);
  EXPECT_EQ(settings.viewFont.lfOutPrecision, 4);
  EXPECT_EQ(FaceName(settings.viewFont), "Courier");
  EXPECT_EQ(settings.viewFontColor, 0u);
  EXPECT_EQ(settings.viewBkColor, 0xFFFFFFu);
  EXPECT_EQ(settings.cdDrive, 'A');
}

TEST(ViewSettings, OnlyAStoredFontOfExactlySixtyBytesIsTaken) {
  for (std::size_t length : {0u, 59u, 60u, 61u}) {
    MemorySettingsStore store;
    store.writeBinary("Font", "ViewFont", StoredFont(length));
    ViewSettings settings;
    settings.load(store, DriveTable());
    const auto bytes = SerializeLogFont(settings.viewFont);
    if (length == 60) {
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), StoredFont(60));
      EXPECT_EQ(settings.viewFont.lfHeight, 0x04030201);
      EXPECT_EQ(settings.viewFont.lfCharSet, 24);
    } else {
      EXPECT_EQ(bytes, SerializeLogFont(DefaultViewFont())) << length << " bytes";
    }
  }
}

TEST(ViewSettings, StoredColoursAndDrive) {
  MemorySettingsStore store;
  store.writeInt("Font", "ViewFontColor", 0x00336699);
  store.writeInt("Font", "ViewBkColor", 0x00E0F0FF);
  store.writeInt("CD", "CDdrive", 'D');
  ViewSettings settings;
  // D is no CD-ROM drive here and E is: a chosen drive is used unchanged, nothing is probed.
  settings.load(store, DrivesWithCdRoms({'E'}));
  EXPECT_EQ(settings.viewFontColor, 0x00336699u);
  EXPECT_EQ(settings.viewBkColor, 0x00E0F0FFu);
  EXPECT_EQ(settings.cdDrive, 'D');
}

TEST(ViewSettings, DriveAStoredOrAbsentMeansDetectionWithoutWritingIt) {
  for (bool storedA : {false, true}) {
    MemorySettingsStore store;
    if (storedA) {
      store.writeInt("CD", "CDdrive", 'A');
    }
    store.clearWriteLog();
    ViewSettings settings;
    settings.load(store, DrivesWithCdRoms({'F', 'E'}));
    EXPECT_EQ(settings.cdDrive, 'E');
    EXPECT_TRUE(store.writeLog().empty());
    EXPECT_EQ(store.readInt("CD", "CDdrive", 65), 65);
  }
}

TEST(DetectCdDrive, TakesTheFirstCdRomFromAToZOrKeepsTheDrive) {
  struct Case {
    std::vector<char> cdRoms;
    std::int32_t expected;
  } cases[] = {{{}, 'A'}, {{'E', 'F'}, 'E'}, {{'Z'}, 'Z'}, {{'B', 'D'}, 'B'}};
  for (const Case& c : cases) {
    DriveTable drives;
    for (char letter : c.cdRoms) {
      drives.assign(letter, "/media/cd", DriveType::CdRom);
    }
    drives.assign('C', "/", DriveType::Fixed);
    std::int32_t cdDrive = 'A';
    DetectCdDrive(cdDrive, drives);
    EXPECT_EQ(cdDrive, c.expected);
  }
}

TEST(LogFont, StoredLayoutIsLittleEndianFieldByField) {
  LOGFONT font = DefaultViewFont();
  font.lfHeight = -13;
  font.lfWeight = 700;
  font.lfItalic = 1;
  font.lfPitchAndFamily = 0x31;
  const auto bytes = SerializeLogFont(font);
  EXPECT_EQ(bytes[0], 0xF3);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[3], 0xFF);
  EXPECT_EQ(bytes[16], 0xBC);  // 700
  EXPECT_EQ(bytes[17], 0x02);
  EXPECT_EQ(bytes[20], 1);
  EXPECT_EQ(bytes[23], 204);
  EXPECT_EQ(bytes[24], 4);
  EXPECT_EQ(bytes[27], 0x31);
  EXPECT_EQ(std::memcmp(&bytes[28], "Courier\0", 8), 0);
  EXPECT_EQ(SerializeLogFont(DeserializeLogFont(bytes)), bytes);
}

TEST(LogFont, AnUnterminatedFaceNameEndsWithItsThirtyTwoBytes) {
  MemorySettingsStore store;
  std::vector<std::uint8_t> bytes(60, 'X');
  store.writeBinary("Font", "ViewFont", bytes);
  ViewSettings settings;
  settings.load(store, DriveTable());
  EXPECT_EQ(FaceName(settings.viewFont), std::string(32, 'X'));
}

TEST(ViewSettings, EachSaveWritesItsOwnKeysAndALoadGivesThemBack) {
  struct Case {
    const char* name;
    void (ViewSettings::*save)(SettingsStore&) const;
    std::vector<std::string> keys;  // "section/key", in the order written
  };
  const std::vector<Case> cases = {
      {"font", &ViewSettings::saveFont, {"Font/ViewFont", "Font/ViewFontColor"}},
      {"background", &ViewSettings::saveBackground, {"Font/ViewBkColor"}},
      {"CD drive", &ViewSettings::saveCdDrive, {"CD/CDdrive"}},
  };
  ViewSettings chosen;
  chosen.viewFont.lfHeight = -21;
  chosen.viewFont.lfItalic = 1;
  chosen.viewFontColor = 0x00123456;
  chosen.viewBkColor = 0x00ABCDEF;
  chosen.cdDrive = 'F';
  MemorySettingsStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.clearWriteLog();
    (chosen.*c.save)(store);
    EXPECT_EQ(store.writeLog(), c.keys);
  }
  ViewSettings loaded;
  loaded.load(store, DrivesWithCdRoms({'D'}));
  EXPECT_EQ(SerializeLogFont(loaded.viewFont), SerializeLogFont(chosen.viewFont));
  EXPECT_EQ(loaded.viewFontColor, chosen.viewFontColor);
  EXPECT_EQ(loaded.viewBkColor, chosen.viewBkColor);
  EXPECT_EQ(loaded.cdDrive, 'F') << "a stored drive is taken as it is";
}

}  // namespace
