#include "catalogue/mapped_file.h"

#include "catalogue/book_table.h"
#include "support/dbase_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bytes that tell their own offset: byte i is i % 251.
std::string CountingBytes(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(i % 251);
  }
  return bytes;
}

// Reads every byte as the search and the sort do, straight from the memory.
unsigned Sum(const char* bytes, std::size_t length) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    sum += static_cast<unsigned char>(reinterpret_cast<const volatile char*>(bytes)[i]);
  }
  return sum;
}

TEST(MappedFile, GivesTheFilesBytesAndTheWindowsOnly) {
  TempDir dir;
  const std::string bytes = CountingBytes(3 * 4096 + 100);
  const std::string path = dir.write("file.bin", bytes);
  struct Case {
    FileWindow window;
    std::size_t start;
    std::size_t length;
  };
  const Case cases[] = {
      {{}, 0, bytes.size()},
      {{4096, -1}, 4096, bytes.size() - 4096},
      {{5000, 300}, 5000, 300},            // starts inside a page
      {{12000, 100000}, 12000, bytes.size() - 12000},  // longer than the file
      {{100000, 10}, bytes.size(), 0},    // beyond the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.start) + " " + std::to_string(c.window.length));
    MappedFile file;
    ASSERT_TRUE(file.open(path.c_str(), c.window));
    EXPECT_EQ(file.size(), static_cast<std::int64_t>(c.length));
    EXPECT_EQ(file.validSize(), file.size());
    EXPECT_EQ(file.bytes(0, c.length + 50), std::string_view(bytes).substr(c.start, c.length));
    EXPECT_TRUE(file.bytes(static_cast<std::int64_t>(c.length), 1).empty());
    EXPECT_TRUE(file.bytes(-1, 1).empty());
    if (c.length > 0) {
      EXPECT_TRUE(file.mapped());
    }
  }
}

TEST(MappedFile, AFolderOrAMissingFileCannotBeOpened) {
  TempDir dir;
  MappedFile file;
  EXPECT_FALSE(file.open(dir.path().c_str()));
  EXPECT_FALSE(file.open(dir.file("absent").c_str()));
  EXPECT_FALSE(file.isOpen());
}

// A file cut while it is mapped: its pages past the cut are no longer the file's, and a read of
// them would end the process with a bus error. They read as zeros instead, and the file knows its
// new end.
TEST(MappedFile, AFileCutWhileMappedReadsAsZerosPastTheCutAndKnowsItsNewEnd) {
  TempDir dir;
  const std::string bytes = CountingBytes(64 * 4096);
  const std::string path = dir.file("file.bin");
  for (const bool refreshFirst : {false, true}) {
    SCOPED_TRACE(refreshFirst ? "looked first" : "met by a read");
    dir.write("file.bin", bytes);
    MappedFile file;
    ASSERT_TRUE(file.open(path.c_str(), {100, -1}));
    ASSERT_TRUE(file.mapped());
    const auto size = static_cast<std::size_t>(file.size());
    // Every page read once before the cut, as the load does.
    EXPECT_EQ(Sum(file.data(), size), Sum(bytes.data() + 100, size));
    const std::size_t cut = 10 * 4096 + 7;
    std::filesystem::resize_file(path, cut);
    if (refreshFirst) {
      file.refresh();
      EXPECT_EQ(file.validSize(), static_cast<std::int64_t>(cut - 100));
    }
    // The bytes before the cut are still the file's; every byte past it reads as zero.
    EXPECT_EQ(std::string_view(file.data(), cut - 100), std::string_view(bytes).substr(100, cut - 100));
    EXPECT_EQ(Sum(file.data() + (cut - 100), size - (cut - 100)), 0u);
    EXPECT_EQ(file.validSize(), static_cast<std::int64_t>(cut - 100));
    EXPECT_EQ(file.bytes(0, size).size(), cut - 100);
    EXPECT_TRUE(file.bytes(static_cast<std::int64_t>(cut - 100), 10).empty());
  }
}

TEST(MappedFile, AFileThatCannotBeMappedIsReadIntoOneBlock) {
  TempDir dir;
  const std::string bytes = CountingBytes(5 * 4096 + 1);
  const std::string path = dir.write("file.bin", bytes);
  // Mappings until the guard has no room for another: the next file is read instead.
  std::vector<std::unique_ptr<MappedFile>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<MappedFile>());
    ASSERT_TRUE(held.back()->open(path.c_str(), {1, -1}));
    if (!held.back()->mapped()) {
      break;
    }
  }
  const MappedFile& read = *held.back();
  ASSERT_FALSE(read.mapped()) << "every file was mapped";
  EXPECT_EQ(read.size(), static_cast<std::int64_t>(bytes.size() - 1));
  EXPECT_EQ(read.bytes(0, bytes.size()), std::string_view(bytes).substr(1));
  // A cut does not reach a copy.
  std::filesystem::resize_file(path, 10);
  read.refresh();
  EXPECT_EQ(read.validSize(), static_cast<std::int64_t>(bytes.size() - 1));
  EXPECT_EQ(read.bytes(0, bytes.size()), std::string_view(bytes).substr(1));
  held.clear();
  // The slots are free again.
  MappedFile again;
  ASSERT_TRUE(again.open(path.c_str()));
  EXPECT_TRUE(again.mapped());
}

std::vector<CatalogueRow> Rows(int count) {
  std::vector<CatalogueRow> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(MakeCatalogueRow("author" + std::to_string(i), "title" + std::to_string(i), "g", 1000 + i,
                                    "F" + std::to_string(i), 1, 0));
  }
  return rows;
}

// The table over a catalogue that is cut after the load: records made before the cut keep their
// texts, the others read as the reader reads a cut file, and nothing ends the process.
TEST(MappedFile, ACatalogueCutAfterItsLoadKeepsTheRecordsMadeAndReadsTheRestAsTheReaderDoes) {
  TempDir dir;
  constexpr int kCount = 2000;
  const std::string path = dir.write("textsr.dbf", WriteCatalogue(Rows(kCount)));
  BookTable table;
  RecordingMessageBox messages;
  CatalogueLoadListener listener;
  ASSERT_TRUE(table.load(path.c_str(), messages, listener));
  EXPECT_EQ(table[5].title(), "title5");
  // Cut inside record 1500's title.
  std::filesystem::resize_file(path, 257 + 105 * 1500 + 1 + 20 + 3);
  EXPECT_EQ(table.count(), kCount);
  EXPECT_EQ(table[5].title(), "title5");
  EXPECT_EQ(table[1499].title(), "title1499");
  EXPECT_EQ(table[1500].author(), "author1500");
  EXPECT_EQ(table[1500].title(), "tit");
  EXPECT_EQ(table[1500].sizeText(), "0");
  EXPECT_EQ(table[1999].author(), "");
  EXPECT_EQ(table[1999].discText(), "\xB9" "0");
  // Every record's bytes still there, and none past the cut.
  for (std::int32_t i = 0; i < kCount; ++i) {
    const std::string_view record = table.recordBytes(i);
    Sum(record.data(), record.size());
    EXPECT_EQ(record.size(), i < 1500 ? 105u : i == 1500 ? 23u : 0u) << i;
  }
}

}  // namespace
