/*
 * Runs the same checks on a store in memory and on one backed by a file, so that both answer alike
 * for absent, stored and wrongly typed values. The fixture picks the store from the test
 * parameter, and those tests reach it only through the SettingsStore interface. The remaining
 * store tests concern the file: its place, damaged text, failed writes and changes made through
 * another store on the same path. The last test covers the parsing of stored integers by itself.
 */
#include "platform/settings_file_store.h"
#include "platform/settings_store.h"
#include "support/fifo_guard.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <ostream>

namespace {

enum class StoreKind { Memory, File };

// GoogleTest finds this function by the type of its argument and shows the name in failure
// messages in place of a bare value.
void PrintTo(StoreKind kind, std::ostream* out) { *out << (kind == StoreKind::Memory ? "Memory" : "File"); }

class SettingsStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::Memory) {
      m_store = std::make_unique<MemorySettingsStore>();
    } else {
      m_store = std::make_unique<SettingsFileStore>(m_folder.file("Pagorin.conf"));
    }
  }
  // Declared before the store and so destroyed after it: the folder is still there while a file
  // store goes away.
  TempDir m_folder;
  std::unique_ptr<SettingsStore> m_store;
};

TEST_P(SettingsStoreTest, AbsentValuesGiveTheirDefaults) {
  EXPECT_EQ(m_store->readInt("Font", "ViewBkColor", 0xFFFFFF), 0xFFFFFF);
  EXPECT_EQ(m_store->readText("History", "3", "-1 0"), "-1 0");
  EXPECT_FALSE(m_store->readBinary("Font", "ViewFont").has_value());
}

TEST_P(SettingsStoreTest, ValuesComeBackAsWritten) {
  // Zeros at the start and in the middle show that a block is not cut at its first zero byte.
  const std::vector<std::uint8_t> block = {0, 1, 2, 0xFF, 0x7F, 0, 0x40};
  EXPECT_TRUE(m_store->writeInt("CD", "CDdrive", 'E'));
  EXPECT_TRUE(m_store->writeInt("Font", "ViewFontColor", -2));
  EXPECT_TRUE(m_store->writeText("History", "0", "12 340"));
  EXPECT_TRUE(m_store->writeText("Drives", "D", "/media/диск 1"));
  EXPECT_TRUE(m_store->writeBinary("Font", "ViewFont", block));

  // The default 65 is 'A', so a lost write would give that and not 'E', which is 69.
  EXPECT_EQ(m_store->readInt("CD", "CDdrive", 65), 'E');
  EXPECT_EQ(m_store->readInt("Font", "ViewFontColor", 0), -2);
  EXPECT_EQ(m_store->readText("History", "0", ""), "12 340");
  EXPECT_EQ(m_store->readText("Drives", "D", ""), "/media/диск 1");
  EXPECT_EQ(m_store->readBinary("Font", "ViewFont"), block);
  // Sections keep their keys apart.
  EXPECT_EQ(m_store->readInt("Font", "CDdrive", 65), 65);
}

TEST_P(SettingsStoreTest, ValuesOfTheWrongKindReadAsAbsent) {
  m_store->writeText("CD", "CDdrive", "drive E");
  m_store->writeText("Font", "ViewFont", "not a block");
  // Four bytes are just the size of an int, so the read below must refuse the block for its kind,
  // not for its length.
  m_store->writeBinary("Font", "ViewBkColor", std::vector<std::uint8_t>{1, 2, 3, 4});
  EXPECT_EQ(m_store->readInt("CD", "CDdrive", 65), 65);
  EXPECT_FALSE(m_store->readBinary("Font", "ViewFont").has_value());
  EXPECT_EQ(m_store->readInt("Font", "ViewBkColor", 0xFFFFFF), 0xFFFFFF);
}

// Covers the fixture's tests that stand below this line too. The generated names become part of
// the test names, so they must differ and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest, ::testing::Values(StoreKind::Memory, StoreKind::File),
                         [](const auto& testInfo) { return testInfo.param == StoreKind::Memory ? "Memory" : "File"; });

// A section's keys, and only its own: not those of a section whose name begins the same.
TEST_P(SettingsStoreTest, KeysOfASectionAreItsOwn) {
  EXPECT_TRUE(m_store->keysOf("CodePage").empty());
  EXPECT_TRUE(m_store->writeText("CodePage", "12", "866"));
  EXPECT_TRUE(m_store->writeText("CodePage", "7", "KOI8-R"));
  // "CodePages" starts with the whole section name, "Code" is the start of it, and "Layout" shares
  // the key 12. A match by prefix would add 3 to the keys.
  EXPECT_TRUE(m_store->writeText("CodePages", "3", "1251"));
  EXPECT_TRUE(m_store->writeText("Code", "5", "1251"));
  EXPECT_TRUE(m_store->writeInt("Layout", "12", 1));
  std::vector<std::string> keys = m_store->keysOf("CodePage");
  // Sorted as text, so "12" comes before "7"; the test asks for no order from the store.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"12", "7"}));
  // As another copy's change sees the file.
  std::vector<std::string> seen;
  // The callback has to run before update() returns, since seen is read straight afterwards. It
  // leaves the batch alone, and update() still reports success.
  EXPECT_TRUE(m_store->update([&seen](const SettingsReader& current, SettingsBatch&) { seen = current.keysOf("CodePage"); }));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, keys);
}

TEST(SettingsFileStore, KeepsValuesAcrossInstancesInTheUsersFile) {
  TempDir config;
  // Qt takes the user's configuration folder from this variable, so it is set before a path is
  // asked for and the test stays out of the real one.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
  const std::string expected = config.file("Mirostan/Shelvora 1.0/Pagorin.conf");
  // The backslash in the first name becomes a folder level.
  EXPECT_EQ(SettingsFileStore::userFilePath("Mirostan\\Shelvora 1.0", "Pagorin"), expected);
  {
    SettingsFileStore store("Mirostan\\Shelvora 1.0", "Pagorin");
    store.writeInt("CD", "CDdrive", 'F');
  }
  EXPECT_TRUE(std::filesystem::exists(expected));
  // A new object has only the file to go by, as the first one is gone with its scope.
  SettingsFileStore reopened("Mirostan\\Shelvora 1.0", "Pagorin");
  EXPECT_EQ(reopened.readInt("CD", "CDdrive", 65), 'F');
}

TEST(SettingsFileStore, GarbageInTheFileReadsAsDefaults) {
  TempDir folder;
  // CDdrive is too large for an int, and the two colours hold no number.
  const std::string path = folder.write("Pagorin.conf",
                                        "[CD]\nCDdrive=99999999999999999999\n"
                                        "[Font]\nViewFont=@ByteArray(\\x1\\x2)\nViewBkColor=@Variant(\\0\\0)\n"
                                        "ViewFontColor=\x01\x02garbage\n[History]\n0=12,340\n");
  SettingsFileStore store(path);
  EXPECT_EQ(store.readInt("CD", "CDdrive", 65), 65);
  // This value is well formed amid the damage: the escapes \x1 and \x2 stand for one byte each,
  // giving two.
  EXPECT_EQ(store.readBinary("Font", "ViewFont")->size(), 2u);
  EXPECT_EQ(store.readInt("Font", "ViewBkColor", 0xFFFFFF), 0xFFFFFF);
  EXPECT_EQ(store.readInt("Font", "ViewFontColor", 0), 0);
  // In Qt's ini format an unquoted comma separates list items, yet the value must come back as one
  // text.
  EXPECT_EQ(store.readText("History", "0", ""), "12,340");
}

TEST(SettingsFileStore, WriteToAnUnwritableFileReportsFailureAndKeepsRunning) {
  SettingsFileStore store(std::string("/proc/pagorin-cannot-write/Pagorin.conf"));
  EXPECT_FALSE(store.writeInt("CD", "CDdrive", 'D'));
  EXPECT_EQ(store.readInt("Missing", "key", 7), 7);
}

TEST(SettingsFileStore, SomethingElseInTheFilesPlaceGivesDefaultsAndAFailedWrite) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string reason;
  };
  // Opening a folder for writing fails with the system's own text, while a FIFO can simply block,
  // so its reason has to be worded separately.
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::string& path) { ASSERT_TRUE(MakeFifo(path)); }, "not a regular file"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string path = folder.file("Pagorin.conf");
    c.make(path);
    RecordingMessageBox messages;
    std::unique_ptr<SettingsFileStore> store;
    // Opening a FIFO can wait for its other end without limit, hence the guard around both the
    // construction and the write.
    ASSERT_TRUE(FinishesWithoutWaitingOnFifos([&] { store = std::make_unique<SettingsFileStore>(path); }, {path}));
    store->setFailureMessages(&messages);
    EXPECT_EQ(store->readInt("Font", "ViewBkColor", 0xFFFFFF), 0xFFFFFF);
    // Starts as true so that the check below proves the write returned false.
    bool written = true;
    ASSERT_TRUE(FinishesWithoutWaitingOnFifos([&] { written = store->writeInt("CD", "CDdrive", 'E'); }, {path}));
    EXPECT_FALSE(written);
    EXPECT_EQ(store->readInt("CD", "CDdrive", 65), 'E') << "kept in memory";
    // The failed write accounts for the only box; the read before it adds none.
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Error");
    EXPECT_EQ(messages.boxes()[0].text, "Cannot write the settings file " + path + ": " + c.reason);
    EXPECT_FALSE(std::filesystem::is_regular_file(path)) << "what was there is left as it was";
  }
}

// Another copy's rewrites of one size, faster than the file's timestamps tick, are each seen.
TEST(SettingsFileStore, ReadsWhatAnotherCopyStoredSinceEvenWithinOneTick) {
  TempDir folder;
  const std::string path = folder.write("Pagorin.conf", "[Font]\nViewFontColor=1000\n");
  SettingsFileStore reader(path);
  SettingsFileStore writer(path);
  EXPECT_EQ(reader.readInt("Font", "ViewFontColor", 0), 1000);
  // The values 1001 to 1020 have four digits like 1000, which keeps the file's size the same.
  for (int value = 1001; value < 1021; ++value) {
    ASSERT_TRUE(writer.writeInt("Font", "ViewFontColor", value));
    ASSERT_EQ(reader.readInt("Font", "ViewFontColor", 0), value);
  }
  // A file that goes gives defaults; one that comes back is read again.
  std::filesystem::remove(path);
  // The reader last saw 1020; getting 0 shows that it does not hold on to that once the file is
  // gone.
  EXPECT_EQ(reader.readInt("Font", "ViewFontColor", 0), 0);
  folder.write("Pagorin.conf", "[Font]\nViewFontColor=7\n");
  EXPECT_EQ(reader.readInt("Font", "ViewFontColor", 0), 7);
}

TEST(ParseStoredInt, AcceptsWholeDecimalsOnly) {
  // Spaces around a number are allowed, but not inside it. 2147483648 is one above the largest int
  // and is refused, while -2147483648 just fits; it is spelled -2147483647 - 1 because 2147483648
  // is no int literal.
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {{"42", 42},       {" -7 ", -7},    {"+3", 3},           {"", std::nullopt},
               {"4x", std::nullopt}, {"2147483648", std::nullopt}, {"-2147483648", -2147483647 - 1},
               {"0x10", std::nullopt}, {"1 2", std::nullopt}, {"+-5", std::nullopt},
               {"-+5", std::nullopt},  {"+", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseStoredInt(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
