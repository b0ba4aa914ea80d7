/*
 * Takes one intact ISO image, damages a copy of it for each case, writes the copy to a temporary
 * folder and opens it through SectorSource and IsoVolume. A small directory walk of the test's own
 * finds the bytes to damage, independently of the code under test. A damage is either refused at
 * opening, with its reason in the error text, or shows only when the book is read; a spoilt path
 * table must change nothing. Further tests lower the limits, and damage raw sectors, Nero images
 * and cue sheets around the same volume.
 */
#include "discs/disc_fixture.h"
#include "discs/disc_image.h"
#include "discs/iso_volume.h"
#include "discs/sector_source.h"
#include "support/disc_image_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace {

constexpr std::size_t kSector = 2048;

// A directory record found in the image: where it lies and what it points to.
struct RecordAt {
  // Byte position of the record in the image, which is where a test writes its damage; sector and
  // length describe the file or folder it points to.
  std::size_t offset = 0;
  std::uint32_t sector = 0;
  std::uint32_t length = 0;
};

// Starts with the highest byte and shifts it up: the bytes 01 02 00 00 give 0x0201, that is 513.
std::uint32_t Le32At(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(image[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// ISO 9660 stores such a number twice, little-endian and then big-endian. Both halves are written,
// so the damage is the value itself and not a disagreement between them: 0x00FFFFFF becomes FF FF
// FF 00 00 FF FF FF.
void PutBothEndian(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    image[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    image[at + 7 - static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  }
}

// In a directory record the first sector stands at byte 2 and the length at byte 10, each in both
// byte orders; the little-endian half is read.
RecordAt Record(const std::string& image, std::size_t offset) {
  return {offset, Le32At(image, offset + 2), Le32At(image, offset + 10)};
}

// Sector 16 holds the primary volume descriptor of these images, and the root folder's record is
// embedded in it at byte 156.
RecordAt Root(const std::string& image) { return Record(image, 16 * kSector + 156); }

// The record of `name` (or "name;1") in a folder.
RecordAt Child(const std::string& image, const RecordAt& folder, const std::string& name) {
  const std::size_t begin = folder.sector * kSector;
  for (std::size_t at = begin; at < begin + folder.length;) {
    const auto length = static_cast<unsigned char>(image[at]);
    // Records do not cross a sector's end, so a length of 0 means that the rest of the sector is
    // unused. The walk goes on at the next sector: from byte 34900, (34900 / 2048 + 1) * 2048 =
    // 36864.
    if (length == 0) {
      at = (at / kSector + 1) * kSector;
      continue;
    }
    // Byte 32 of a record holds the length of the name, which begins at byte 33.
    const std::string recordName = image.substr(at + 33, static_cast<unsigned char>(image[at + 32]));
    if (recordName == name || recordName == name + ";1") {
      return Record(image, at);
    }
    at += length;
  }
  // Marks the test as failed without stopping it; the caller goes on with a record of zeros.
  ADD_FAILURE() << name << " is not in the image";
  return {};
}

// Returns null when either step refuses the file, with the reason in error. The name matters for
// containers, so callers choose the extension.
std::unique_ptr<IsoVolume> OpenBytes(const TempDir& dir, const std::string& name, const std::string& bytes,
                                     std::string& error, const IsoVolume::Limits& limits = {}) {
  const std::string path = dir.write(name, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::unique_ptr<SectorSource> sectors = SectorSource::open(fd, path, dir.path().string(), error);
  return sectors ? IsoVolume::open(std::move(sectors), error, limits) : nullptr;
}

class DamagedImages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const std::string path = m_disc.image("disc.iso", {"-iso-level", "1", "-relaxed-filenames"}, error);
    // A skip in SetUp keeps the test body from running, so no test meets an empty image.
    if (path.empty()) {
      GTEST_SKIP() << "no ISO image can be made: " << error;
    }
    m_iso = ReadWholeFile(path);
    // The order is fixed: each lookup walks the folder that the one before it found.
    m_russian = Child(m_iso, Root(m_iso), "RUSSIAN");
    m_history = Child(m_iso, m_russian, "HISTORY");
    m_book = Child(m_iso, m_history, "BOOK1.RAR");
  }

  DiscFixture m_disc;
  std::string m_iso;
  RecordAt m_russian;
  RecordAt m_history;
  RecordAt m_book;
};

// Each damage with what the opening says, or, when the volume opens, what reading the book says
// while the marker file still reads.
TEST_F(DamagedImages, EachGivesItsReason) {
  // At most one of the two errors is set. With neither, the volume must open and the book must
  // read whole.
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* openError;  // nullptr when the volume opens
    const char* bookError;  // nullptr when the book reads whole
  };
  const RecordAt root = Root(m_iso);
  const std::vector<Case> cases = {
      {"root beyond the image", [](std::string& i) { PutBothEndian(i, 16 * kSector + 156 + 2, 0x00FFFFFF); },
       "the root folder lies beyond the end of the image", nullptr},
      {"a folder into the root", [&](std::string& i) { PutBothEndian(i, m_russian.offset + 2, root.sector); },
       "leads back to a folder above it", nullptr},
      {"a folder into its parent", [&](std::string& i) { PutBothEndian(i, m_history.offset + 2, m_russian.sector); },
       "leads back to a folder above it", nullptr},
      {"a folder of 4 GB", [&](std::string& i) { PutBothEndian(i, m_russian.offset + 10, 0xFFFFFFFF); },
       "the folder RUSSIAN lies beyond the end of the image", nullptr},
      {"a file of 4 GB", [&](std::string& i) { PutBothEndian(i, m_book.offset + 10, 0xFFFFFFFF); }, nullptr,
       "lies beyond the end of the image"},
      {"a file beyond the image", [&](std::string& i) { PutBothEndian(i, m_book.offset + 2, 0x7FFFFFF0); }, nullptr,
       "lies beyond the end of the image"},
      {"cut before the descriptors", [](std::string& i) { i.resize(10 * kSector); },
       "the image holds no ISO 9660 volume", nullptr},
      {"cut in the folders", [&](std::string& i) { i.resize(m_history.sector * kSector + 100); },
       "beyond the end of the image", nullptr},
      {"cut in the book", [&](std::string& i) { i.resize(m_book.sector * kSector + 1000); }, nullptr,
       "lies beyond the end of the image"},
      {"a name longer than its record", [&](std::string& i) { i[m_book.offset + 32] = '\xF0'; },
       "the folder HISTORY has a damaged record", nullptr},
      {"a record shorter than its head", [&](std::string& i) { i[m_book.offset] = '\x14'; },
       "the folder HISTORY has a damaged record", nullptr},
      {"no volume identifier", [](std::string& i) { i.replace(16 * kSector + 1, 5, "CDXXX"); },
       "the image holds no ISO 9660 volume", nullptr},
      {"blocks of 512 bytes", [](std::string& i) { i[16 * kSector + 128] = 0; i[16 * kSector + 129] = 2; },
       "the image's blocks are not of 2048 bytes", nullptr},
      // The folders are the truth; the path table is not read.
      {"a path table that disagrees",
       [](std::string& i) {
         // The descriptor names the path table's sector at byte 140 and its size at byte 132. Both
         // the table's start and its size are spoilt, and the files must still be found through
         // the folders.
         const std::uint32_t table = Le32At(i, 16 * kSector + 140);
         for (std::size_t at = table * kSector; at < table * kSector + 64; ++at) {
           i[at] = '\x5A';
         }
         PutBothEndian(i, 16 * kSector + 132, 12345);  // its size
       },
       nullptr, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    // A fresh copy for each case, so damages do not add up.
    std::string image = m_iso;
    test.damage(image);
    std::string error;
    std::shared_ptr<const IsoVolume> volume = OpenBytes(dir, "damaged.iso", image, error);
    if (test.openError != nullptr) {
      EXPECT_FALSE(volume);
      EXPECT_NE(error.find(test.openError), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(volume) << error;
    std::string marker;
    // A file that the damage did not touch must still read, even when the book does not.
    EXPECT_TRUE(volume->readAll(*volume->find("LIBRARY.#01"), marker, 1 << 20, error)) << error;
    EXPECT_EQ(marker, "1\r\n");
    const std::optional<IsoVolume::Index> book = volume->find("RUSSIAN\\HISTORY\\BOOK1.RAR");
    ASSERT_TRUE(book);
    std::string bytes;
    // Cleared so that the text checked below comes from reading the book.
    error.clear();
    // The limit of 8 GiB lies above the 4 GiB that a damaged record can claim, so the failure has
    // to come from the image's end and not from the limit.
    const bool read = volume->readAll(*book, bytes, std::uint64_t{1} << 33, error);
    std::unique_ptr<SealedCopy> copy = SealedCopy::of(ImageFileSource(volume, *book), error);
    if (test.bookError == nullptr) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(bytes, m_disc.files.at("RUSSIAN/HISTORY/BOOK1.RAR"));
      EXPECT_TRUE(copy);
    } else {
      EXPECT_FALSE(read);
      EXPECT_FALSE(copy);
      EXPECT_NE(error.find(test.bookError), std::string::npos) << error;
    }
  }
}

TEST_F(DamagedImages, TheLimitsStopATreeThatIsTooLarge) {
  struct Case {
    const char* name;
    IsoVolume::Limits limits;
    const char* error;
  };
  // The limits are entries, depth and directory bytes, in that order. Each case makes one of them
  // tight and leaves the other two wide, so the message shows which one stopped the opening.
  const Case cases[] = {
      {"entries", {100, 64, 64u << 20}, "the image holds too many files"},
      {"depth", {1000, 1, 64u << 20}, "the image's folders lie too deep"},
      {"directory bytes", {1000, 64, 4 * kSector}, "the image's folders are too large"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    std::string error;
    EXPECT_FALSE(OpenBytes(dir, "disc.iso", m_iso, error, test.limits));
    EXPECT_EQ(error, test.error);
  }
  TempDir dir;
  std::string error;
  // A depth of 2 is enough for RUSSIAN\HISTORY, where the depth of 1 above was refused.
  EXPECT_TRUE(OpenBytes(dir, "disc.iso", m_iso, error, {400, 2, 16 * kSector})) << error;
}

// Raw sectors and the containers around them, damaged.
TEST_F(DamagedImages, RawSectorsAndContainers) {
  const std::size_t bookSector = m_book.sector;
  struct Case {
    const char* name;
    const char* file;
    std::function<std::string(const std::string& iso)> make;
    const char* openError;
    const char* bookError;
  };
  const std::vector<Case> cases = {
      {"a book sector without sync", "disc.bin",
       [bookSector](const std::string& iso) {
         std::string raw = RawSectors(iso, 1);
         // A raw sector has 2352 bytes and begins with a 12-byte sync pattern, which byte 5
         // belongs to. Only the book's first sector is hit, so the volume still opens.
         raw[bookSector * 2352 + 5] = 0;
         return raw;
       },
       nullptr, "is no data sector"},
      {"a book sector of form 2", "disc.bin",
       [bookSector](const std::string& iso) {
         std::string raw = RawSectors(iso, 2);
         // Byte 18 is the submode in the subheader of a mode 2 sector, and its bit 0x20 marks form
         // 2. The damage is in the book's second sector, so the first one still reads.
         raw[(bookSector + 1) * 2352 + 18] = '\x28';
         return raw;
       },
       nullptr, "holds no 2048 bytes of data"},
      {"a Nero footer beyond the image", "disc.nrg",
       [](const std::string& iso) {
         std::string nero = NeroImage(iso, NeroForm::DiscAtOnce64, 2048);
         // The footer ends in an eight-byte big-endian offset. This is its fourth byte, so the
         // offset now points hundreds of gigabytes past the image.
         nero[nero.size() - 5] = '\x7F';
         return nero;
       },
       "the Nero footer names no data track", nullptr},
      {"a Nero track beyond the image", "disc.nrg",
       [](const std::string& iso) {
         std::string nero = NeroImage(iso, NeroForm::TrackAtOnce32, 2048);
         const std::size_t track = nero.size() - 8 - 8 - 20;  // before END! and the footer
         // The length is big-endian, so its first byte is the highest: 0x7F makes the track about
         // 2 GB long.
         nero[track + 4] = '\x7F';                             // the track's length
         return nero;
       },
       "the Nero track list points beyond the image", nullptr},
      {"a cue sheet of audio", "disc.cue",
       [](const std::string&) { return std::string("FILE \"x.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"); },
       "the cue sheet names no data track", nullptr},
      {"a cue sheet of a missing file", "disc.cue",
       [](const std::string&) {
         return std::string("FILE \"missing.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
       },
       "the file of the cue sheet, missing.bin, cannot be opened", nullptr},
      {"a cue sheet with a bad index", "disc.cue",
       [](const std::string&) { return std::string("FILE \"x.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:99:00\n"); },
       "the cue sheet has an unreadable INDEX", nullptr},
  };
  // Only the file under test is written to the folder, so x.bin does not exist either. The audio
  // and index cases still expect an error about the sheet, which must therefore be found before
  // the missing file is.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    std::string error;
    std::unique_ptr<IsoVolume> volume = OpenBytes(dir, test.file, test.make(m_iso), error);
    if (test.openError != nullptr) {
      EXPECT_FALSE(volume);
      EXPECT_EQ(error, test.openError);
      continue;
    }
    ASSERT_TRUE(volume) << error;
    std::string bytes;
    EXPECT_FALSE(volume->readAll(*volume->find("RUSSIAN\\HISTORY\\BOOK1.RAR"), bytes, 1 << 30, error));
    EXPECT_NE(error.find(test.bookError), std::string::npos) << error;
  }
}

}  // namespace
