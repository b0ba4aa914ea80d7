/*
 * Checks how the view settings are loaded from a settings store and saved to it, along with the CD
 * drive detection and the byte layout of the stored font. Most tests put raw values into a
 * MemorySettingsStore, load a ViewSettings from it and compare its fields. What it would write
 * back is read through ResavedFont, which saves into a store of its own and so leaves the tested
 * one alone. The drive tables are filled by hand, so the machine's own drives have no part in the
 * results.
 */
#include "ui_base/view_settings.h"
#include "ui_base/log_font.h"
#include "platform/drive_table.h"
#include "platform/settings_store.h"

#include "support/stored_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// C is a fixed disk here, so detection has to pass over a drive that is present but is no CD-ROM.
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
    // Each byte is its index plus 1, so a byte that is lost, moved or replaced by a default shows
    // up in a comparison.
    bytes[i] = static_cast<std::uint8_t>(i + 1);
  }
  return bytes;
}

// The stored font after the font was saved once more as it was loaded.
std::vector<std::uint8_t> ResavedFont(ViewSettings& settings) {
  // A fresh store holds only what this save wrote. Without a font in it the result is empty, which
  // matches no 60-byte record.
  MemorySettingsStore written;
  settings.saveFont(written);
  return written.readBinary("Font", "ViewFont").value_or(std::vector<std::uint8_t>());
}

TEST(ViewSettings, EmptyStoreGivesTheDefaults) {
  MemorySettingsStore store;
  ViewSettings settings(96);
  settings.load(store, DriveTable());
  // 16 pixels are 240 twips at 96 dots per inch: 12 points.
  EXPECT_EQ(settings.viewFont.family(), QStringLiteral("Courier"));
  EXPECT_EQ(settings.viewFont.pointSizeF(), 12.0);
  EXPECT_EQ(settings.viewFont.weight(), QFont::Normal);
  EXPECT_FALSE(settings.viewFont.italic());
  EXPECT_EQ(settings.viewFontColor, QColor(Qt::black));
  EXPECT_EQ(settings.viewBkColor, QColor(Qt::white));
  // The drive table is empty, so detection finds nothing and the drive stays at A.
  EXPECT_EQ(settings.cdDrive, 'A');
  EXPECT_EQ(ResavedFont(settings), Bytes(DefaultViewFont()));
  const LOGFONT stored = DeserializeLogFont(SerializeLogFont(DefaultViewFont()));
  EXPECT_EQ(stored.lfHeight, 16);
  EXPECT_EQ(stored.lfWeight, 400);
  EXPECT_EQ(stored.lfCharSet, 204);
  EXPECT_EQ(stored.lfOutPrecision, 4);
  EXPECT_EQ(FaceName(stored), "Courier");
}

TEST(ViewSettings, OnlyAStoredFontOfExactlySixtyBytesIsTaken) {
  // 59 and 61 are the nearest wrong lengths, and 0 is an entry that exists but holds nothing. All
  // three must leave the default font as if nothing were stored.
  for (std::size_t length : {0u, 59u, 60u, 61u}) {
    MemorySettingsStore store;
    store.writeBinary("Font", "ViewFont", StoredFont(length));
    ViewSettings settings(96);
    settings.load(store, DriveTable());
    if (length == 60) {
      EXPECT_EQ(ResavedFont(settings), StoredFont(60)) << "taken whole, whatever it holds";
      std::array<std::uint8_t, 60> record{};
      const std::vector<std::uint8_t> stored = StoredFont(60);
      std::copy(stored.begin(), stored.end(), record.begin());
      // The bytes 1 to 60 make no sensible font, so the expected one is worked out from the same
      // record instead of being spelled out.
      EXPECT_EQ(settings.viewFont, FontFromLogFont(DeserializeLogFont(record), 96));
    } else {
      EXPECT_EQ(ResavedFont(settings), Bytes(DefaultViewFont())) << length << " bytes";
      EXPECT_EQ(settings.viewFont, ViewSettings(96).viewFont) << length << " bytes";
    }
  }
}

TEST(ViewSettings, StoredColoursAndDrive) {
  MemorySettingsStore store;
  store.writeInt("Font", "ViewFontColor", 0x00336699);
  store.writeInt("Font", "ViewBkColor", 0x00E0F0FF);
  // The drive is stored as the number of its letter, 68 for D.
  store.writeInt("CD", "CDdrive", 'D');
  ViewSettings settings;
  // D is no CD-ROM drive here and E is: a chosen drive is used unchanged, nothing is probed.
  settings.load(store, DrivesWithCdRoms({'E'}));
  // Stored as 0x00BBGGRR.
  EXPECT_EQ(settings.viewFontColor, QColor(0x99, 0x66, 0x33));
  EXPECT_EQ(settings.viewBkColor, QColor(0xFF, 0xF0, 0xE0));
  EXPECT_EQ(settings.cdDrive, 'D');
}

TEST(ViewSettings, DriveAStoredOrAbsentMeansDetectionWithoutWritingIt) {
  for (bool storedA : {false, true}) {
    MemorySettingsStore store;
    if (storedA) {
      store.writeInt("CD", "CDdrive", 'A');
    }
    // Forgets the write that set up the case, so that the log below can only hold writes made by
    // load.
    store.clearWriteLog();
    ViewSettings settings;
    // F is given before E, yet E must win: the letters decide, not the order in which the drives
    // were assigned.
    settings.load(store, DrivesWithCdRoms({'F', 'E'}));
    EXPECT_EQ(settings.cdDrive, 'E');
    EXPECT_TRUE(store.writeLog().empty());
    // 65 is the letter A. It is also the fallback of this read, so the check holds whether A was
    // stored or the key is still absent.
    EXPECT_EQ(store.readInt("CD", "CDdrive", 65), 65);
  }
}

// Each case starts from A. With no CD-ROM drive it stays A; with B and D it becomes B, the first
// in the alphabet.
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
    // Assigned in each case, so that {'E', 'F'} shows C being passed over on the way to E.
    drives.assign('C', "/", DriveType::Fixed);
    std::int32_t cdDrive = 'A';
    DetectCdDrive(cdDrive, drives);
    EXPECT_EQ(cdDrive, c.expected);
  }
}

// Five 4-byte numbers fill bytes 0 to 19, eight single bytes follow at 20 to 27, and the face
// takes 28 to 59. The height -13 is 0xFFFFFFF3, so its lowest byte F3 comes first; the weight 700
// is 0x02BC, stored as BC 02.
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
  // Eight bytes are compared so that the terminator after the name is checked too.
  EXPECT_EQ(std::memcmp(&bytes[28], "Courier\0", 8), 0);
  EXPECT_EQ(SerializeLogFont(DeserializeLogFont(bytes)), bytes);
}

TEST(LogFont, AnUnterminatedFaceNameEndsWithItsThirtyTwoBytes) {
  MemorySettingsStore store;
  // All 60 bytes are X, so the 32 bytes of the face hold no terminator and reading must stop at
  // the end of the field by itself.
  std::vector<std::uint8_t> bytes(60, 'X');
  store.writeBinary("Font", "ViewFont", bytes);
  ViewSettings settings;
  settings.load(store, DriveTable());
  EXPECT_EQ(settings.viewFont.family(), QString(32, QLatin1Char('X')));
  EXPECT_EQ(ResavedFont(settings), bytes) << "and goes back unterminated";
}

TEST(ViewSettings, EachSaveWritesItsOwnKeysAndALoadGivesThemBack) {
  ViewSettings chosen(96);
  chosen.viewFont.setPointSizeF(15.75);
  chosen.viewFont.setItalic(true);
  chosen.viewFontColor = QColor(0x56, 0x34, 0x12);
  chosen.viewBkColor = QColor(0xEF, 0xCD, 0xAB);
  chosen.cdDrive = 'F';
  struct Case {
    const char* name;
    std::function<void(SettingsStore&)> save;
    std::vector<std::string> keys;  // "section/key", in the order written
  };
  // The keys are compared as a whole list, so a save that also wrote another group's key, or wrote
  // its own in another order, would fail.
  const std::vector<Case> cases = {
      {"font", [&](SettingsStore& store) { chosen.saveFont(store); }, {"Font/ViewFont", "Font/ViewFontColor"}},
      {"background", [&](SettingsStore& store) { chosen.saveBackground(store); }, {"Font/ViewBkColor"}},
      {"CD drive", [&](SettingsStore& store) { chosen.saveCdDrive(store); }, {"CD/CDdrive"}},
  };
  // One store serves all the cases: only its log is cleared between them, so the load at the end
  // finds what the three saves wrote together.
  MemorySettingsStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.clearWriteLog();
    c.save(store);
    EXPECT_EQ(store.writeLog(), c.keys);
  }
  // 15.75 points are 21 pixels at 96 dots per inch, stored as a character height.
  LOGFONT expected = DefaultViewFont();
  // The default height is the positive 16; a newly set size replaces it with a negative one, here
  // 15.75 * 96 / 72 = 21.
  expected.lfHeight = -21;
  expected.lfItalic = 1;
  EXPECT_EQ(store.readBinary("Font", "ViewFont"), std::optional(Bytes(expected)));
  // Red goes into the lowest byte, so the colour (0x56, 0x34, 0x12) is stored as 0x00123456. The
  // fallback -1 would give away a missing key.
  EXPECT_EQ(store.readInt("Font", "ViewFontColor", -1), 0x00123456);
  EXPECT_EQ(store.readInt("Font", "ViewBkColor", -1), 0x00ABCDEF);
  ViewSettings loaded(96);
  // D is offered as a CD-ROM drive, so the F expected below can only come from the store.
  loaded.load(store, DrivesWithCdRoms({'D'}));
  EXPECT_EQ(loaded.viewFont, chosen.viewFont);
  EXPECT_EQ(loaded.viewFontColor, chosen.viewFontColor);
  EXPECT_EQ(loaded.viewBkColor, chosen.viewBkColor);
  EXPECT_EQ(loaded.cdDrive, 'F') << "a stored drive is taken as it is";
}

LOGFONT StoredWithHeight(std::int32_t height) {
  LOGFONT font = DefaultViewFont();
  font.lfHeight = height;
  font.lfWeight = FW_BOLD;  // a field that a size step must leave alone
  font.lfWidth = 7;
  return font;
}

// A step sets the size in pixels and keeps the stored sign: -13 stepped to 14 becomes -14. A
// stored 0 starts from 16 and becomes positive. Going back takes the chosen height with its own
// sign, so -40 with -20 chosen gives -20; when none was chosen, -40 stays -40 and 0 becomes 16.
TEST(ViewSettings, TextSizeStepsCountPixelsAndKeepTheSignOfTheStoredHeight) {
  struct Case {
    std::int32_t stored;
    std::int32_t chosen;  // as stored from the font dialog; 0: never chosen
    int height;     // what the steps start from
    int stepTo;     // 0: back to the chosen height
    std::int32_t expected;
  };
  const Case cases[] = {
      {16, 0, 16, 18, 18},    {-13, 0, 13, 14, -14}, {-13, 0, 13, 12, -12}, {0, 0, 16, 18, 18},
      {-40, -20, 40, 0, -20}, {24, 12, 24, 0, 12},   {16, 0, 16, 0, 16},    {-40, 0, 40, 0, -40},
      {0, 0, 16, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " chosen " + std::to_string(c.chosen) + " to " + std::to_string(c.stepTo));
    MemorySettingsStore store;
    store.writeBinary("Font", "ViewFont", Bytes(StoredWithHeight(c.stored)));
    // A case without a chosen height leaves the key out altogether instead of storing 0.
    if (c.chosen != 0) {
      store.writeInt("Font", "ViewFontChosenHeight", c.chosen);
    }
    ViewSettings settings(96);
    settings.load(store, DriveTable());
    EXPECT_EQ(settings.viewFontHeight(), c.height);
    // What a book measures ahead for the step is the font the step then gives.
    const QFont foreseen = c.stepTo == 0 ? QFont() : settings.viewFontAtHeight(c.stepTo);
    // Comes after viewFontAtHeight, which has to foresee the font while the settings still hold
    // the old height.
    const bool changed = c.stepTo == 0 ? settings.setChosenViewFontHeight() : settings.setViewFontHeight(c.stepTo);
    // The result tells whether the stored height changed, not the visible size: going back from a
    // stored 0 writes 16 and counts as a change, while 16 to 16 does not.
    EXPECT_EQ(changed, c.expected != c.stored);
    // The whole record is compared, so the bold weight and the width of 7 must come through the
    // step untouched.
    EXPECT_EQ(ResavedFont(settings), Bytes(StoredWithHeight(c.expected)));
    EXPECT_EQ(settings.viewFont, FontFromLogFont(StoredWithHeight(c.expected), 96));
    if (c.stepTo != 0) {
      EXPECT_EQ(foreseen, settings.viewFont);
    }
  }
}

}  // namespace
