/*
 * Checks the writer's archives byte by byte at fixed RAR 4 offsets, with no archive reader in
 * between. Some tests compare header fields with the entry that went in, one compares the output
 * with a real archive, and the rest mostly compare altered archives with a sound one made from the
 * same entries. The offsets reach the first entry directly, since the marker and archive header
 * before it have a fixed size.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "sample_entries.h"
#include "support/rar_writer.h"
#include "support/temp_dir.h"
#include "support/rar_write_options.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMarkerSize = 7;
constexpr std::size_t kArchiveHeaderSize = 13;
constexpr std::size_t kFirstHeaderAt = kMarkerSize + kArchiveHeaderSize;
constexpr std::size_t kEndBlockSize = 7;

// Offsets inside a file header.
constexpr std::size_t kHeadType = 2;
constexpr std::size_t kHeadFlags = 3;
constexpr std::size_t kHeadSize = 5;
constexpr std::size_t kPackSize = 7;
constexpr std::size_t kUnpSize = 11;
constexpr std::size_t kHostOs = 15;
constexpr std::size_t kFileCrc = 16;
constexpr std::size_t kUnpVer = 24;
constexpr std::size_t kMethod = 25;
constexpr std::size_t kNameSize = 26;
// The name follows the fixed fields, so a header without optional parts is 32 bytes plus the name:
// 40 for BOOK.TXT.
constexpr std::size_t kName = 32;

// Little-endian: bytes 0D 00 give 13. at() throws when the archive is too short, so the test fails
// instead of reading past the end.
std::uint32_t Read16(const Bytes& bytes, std::size_t at) {
  return bytes.at(at) | (static_cast<std::uint32_t>(bytes.at(at + 1)) << 8);
}

std::uint32_t Read32(const Bytes& bytes, std::size_t at) {
  return Read16(bytes, at) | (Read16(bytes, at + 2) << 16);
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t size) {
  EXPECT_LE(from + size, bytes.size());
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + size));
}

TEST(RarWriterLayout, FileHeaderCarriesTheStoredEntrysFields) {
  const RarEntry entry{"BOOK.TXT", BytesOf("\x8f\xe0\xa8\xa2\xa5\xe2\r\n")};
  const Bytes archive = WriteStoredRar({entry});
  const std::size_t at = kFirstHeaderAt;

  // The length is given because the marker ends in a zero byte, where a plain C string would stop.
  EXPECT_EQ(Slice(archive, 0, kMarkerSize), BytesOf(std::string("Rar!\x1A\x07\x00", 7)));
  EXPECT_EQ(archive.at(kMarkerSize + kHeadType), 0x73);
  EXPECT_EQ(Read16(archive, kMarkerSize + kHeadSize), kArchiveHeaderSize);

  EXPECT_EQ(archive.at(at + kHeadType), 0x74);
  EXPECT_NE(Read16(archive, at + kHeadFlags) & 0x8000, 0u) << "data size must follow";
  EXPECT_EQ(Read16(archive, at + kHeadSize), kName + entry.name.size());
  EXPECT_EQ(Read32(archive, at + kPackSize), entry.data.size());
  EXPECT_EQ(Read32(archive, at + kUnpSize), entry.data.size());
  EXPECT_EQ(archive.at(at + kHostOs), 0) << "MS-DOS";
  EXPECT_TRUE(archive.at(at + kUnpVer) == 20 || archive.at(at + kUnpVer) == 29);
  EXPECT_EQ(archive.at(at + kMethod), 0x30);
  EXPECT_EQ(Read16(archive, at + kNameSize), entry.name.size());
  EXPECT_EQ(Slice(archive, at + kName, entry.name.size()), BytesOf(entry.name));
  EXPECT_EQ(Slice(archive, at + kName + entry.name.size(), entry.data.size()), entry.data);

  // 20 + 32 + 8 + 8 puts the end block at 68, so the whole archive must be 75 bytes.
  const std::size_t endAt = at + kName + entry.name.size() + entry.data.size();
  ASSERT_EQ(archive.size(), endAt + kEndBlockSize);
  EXPECT_EQ(archive.at(endAt + kHeadType), 0x7B);
  EXPECT_EQ(Read16(archive, endAt + kHeadSize), kEndBlockSize);
}

// A stored archive made by the RAR archiver: our archive header, end block and data CRC must be
// the very bytes it wrote for the same content.
TEST(RarWriterLayout, MatchesTheRarArchiversOwnStoredArchive) {
  const std::filesystem::path folder = RarFixtureFolder();
  if (folder.empty()) {
    GTEST_SKIP() << "the folder of real RAR archives is absent";
  }
  std::ifstream in(folder / "lipsum_rar4_store.rar", std::ios::binary);
  ASSERT_TRUE(in) << "lipsum_rar4_store.rar is missing from " << folder;
  // The extra parentheses keep this from being parsed as a function declaration.
  const Bytes real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = kFirstHeaderAt;
  const std::size_t nameSize = Read16(real, at + kNameSize);
  const std::string name(real.begin() + static_cast<std::ptrdiff_t>(at + kName),
                         real.begin() + static_cast<std::ptrdiff_t>(at + kName + nameSize));
  // The data is found through the header's own size, because a real header may carry optional
  // fields after the name.
  const Bytes data = Slice(real, at + Read16(real, at + kHeadSize), Read32(real, at + kPackSize));
  ASSERT_EQ(real.at(at + kMethod), 0x30) << "the fixture is not a stored archive";

  const Bytes ours = WriteStoredRar({{name, data}});

  EXPECT_EQ(Slice(ours, 0, kFirstHeaderAt), Slice(real, 0, kFirstHeaderAt));
  EXPECT_EQ(Read32(ours, at + kFileCrc), Read32(real, at + kFileCrc));
  EXPECT_EQ(Read32(ours, at + kUnpSize), Read32(real, at + kUnpSize));
  // Counted from the end, since the two file headers may differ in length.
  EXPECT_EQ(Slice(ours, ours.size() - kEndBlockSize, kEndBlockSize),
            Slice(real, real.size() - kEndBlockSize, kEndBlockSize));
}

struct BreakageCase {
  // Becomes part of the test's name, so it must be unique and made of characters GoogleTest
  // accepts there.
  const char* label;
  RarWriteOptions options;
  std::vector<std::size_t> changedOffsets;  // every byte that must differ from the sound archive
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the
// struct's raw bytes.
void PrintTo(const BreakageCase& testCase, std::ostream* out) { *out << testCase.label; }

// With the first header at 20, the header CRC is bytes 20 and 21 and the data CRC bytes 36 to 39.
// The lists must ascend, because the test gathers the differences in that order.
std::vector<BreakageCase> BreakageCases() {
  const std::size_t at = kFirstHeaderAt;
  return {
      {"BadHeaderCrc", WithBadFirstHeaderCrc(), {at, at + 1}},
      // The header's own CRC is made over the wrong data CRC, so only the data check fails.
      {"BadDataCrc", WithBadFirstDataCrc(),
       {at, at + 1, at + kFileCrc, at + kFileCrc + 1, at + kFileCrc + 2, at + kFileCrc + 3}},
  };
}

class RarWriterBreakage : public ::testing::TestWithParam<BreakageCase> {};

TEST_P(RarWriterBreakage, ChangesOnlyTheFirstEntrysCheck) {
  const std::vector<RarEntry> entries = {{"A.TXT", BytesOf("alpha")}, {"B.TXT", BytesOf("beta")}};
  const Bytes sound = WriteStoredRar(entries);
  const Bytes broken = WriteStoredRar(entries, GetParam().options);
  // Fatal, because the loop below indexes both archives by one length.
  ASSERT_EQ(broken.size(), sound.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < sound.size(); ++i) {
    if (sound[i] != broken[i]) {
      changed.push_back(i);
    }
  }
  EXPECT_EQ(changed, GetParam().changedOffsets);
}

INSTANTIATE_TEST_SUITE_P(Cases, RarWriterBreakage, ::testing::ValuesIn(BreakageCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(RarWriterLayout, TruncationAndMissingEndBlockCutTheSoundArchive) {
  const std::vector<RarEntry> entries = {{"A.TXT", EveryByteValue()}};
  const Bytes sound = WriteStoredRar(entries);
  // The cuts leave nothing, part of the marker, part of the first file header (23 bytes), and all
  // but the last of 576 bytes.
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, kFirstHeaderAt + 3, sound.size() - 1}) {
    EXPECT_EQ(WriteStoredRar(entries, TruncatedAt(cut)), Slice(sound, 0, cut)) << "cut at " << cut;
  }
  EXPECT_EQ(WriteStoredRar(entries, TruncatedAt(sound.size() + 100)), sound);
  EXPECT_EQ(WriteStoredRar(entries, WithoutEndBlock()),
            Slice(sound, 0, sound.size() - kEndBlockSize));
}

TEST(RarWriterLayout, SameEntriesGiveTheSameBytes) {
  const std::vector<RarEntry> entries = {{"A.TXT", NoiseBytes(5000, 3)}, {"B.TXT", {}}};
  EXPECT_EQ(WriteStoredRar(entries), WriteStoredRar(entries));
}

TEST(RarWriterLayout, NameTooLongForTheHeaderIsRefused) {
  // The header stores the name's size and its own in 16 bits, so 70000 is over the limit of 65535
  // and would wrap to 4464.
  const RarEntry entry{std::string(70000, 'n'), BytesOf("data")};
  EXPECT_THROW(WriteStoredRar({entry}), std::length_error);
}

}  // namespace
