/*
 * Writes small stored RAR archives with one deliberate defect each, a wrong checksum or a cut at a
 * chosen byte, and checks how a real reader refuses them. Each case names the reader, the stage at
 * which it must stop and how many entries it must have delivered by then. The cut positions are
 * computed from the two sample entries, so the entries and the offsets have to change together.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "archive_readers.h"
#include "sample_entries.h"
#include "support/rar_writer.h"
#include "support/temp_dir.h"
#include "support/rar_write_options.h"

namespace {

// Offsets in the archive of BrokenCaseEntries(): marker (7) and archive header (13), then per
// entry a 32-byte header plus the name, then the data.
constexpr std::size_t kFirstHeaderAt = 7 + 13;
// The 9 is the length of "FIRST.TXT", which gives 20 + 32 + 9 = 61. The second header then starts
// at 1061 and, with the 10 letters of "SECOND.TXT", its data at 1103.
constexpr std::size_t kFirstDataAt = kFirstHeaderAt + 32 + 9;
constexpr std::size_t kSecondHeaderAt = kFirstDataAt + 1000;
constexpr std::size_t kSecondDataAt = kSecondHeaderAt + 32 + 10;

// Name lengths and the 1000 bytes of the first entry are built into the offsets above. The second
// entry's four bytes leave room for a cut in their middle.
std::vector<RarEntry> BrokenCaseEntries() {
  return {{"FIRST.TXT", BytesOf(std::string(1000, 'a'))}, {"SECOND.TXT", BytesOf("bbbb")}};
}

struct BrokenCase {
  const char* label;
  RarWriteOptions options;
  ArchiveReader refusingReader;
  ReadFailure failure;
  std::size_t entriesBeforeFailure;
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const BrokenCase& testCase, std::ostream* out) { *out << testCase.label; }

std::vector<BrokenCase> BrokenCases() {
  using enum ArchiveReader;
  // Each cut falls inside the part its label names: 20 - 5 = 15 is in the archive header (bytes 7
  // to 19), 30 in the first header, 561 in the first data, 1071 in the second header, and 1105
  // leaves two of the last four bytes. A case speaks only for the reader it names.
  return {
      {"BadHeaderCrc", WithBadFirstHeaderCrc(), Libarchive, ReadFailure::Header, 0},
      {"BadDataCrc", WithBadFirstDataCrc(), Unarr, ReadFailure::Data, 0},
      {"CutInArchiveHeader", TruncatedAt(kFirstHeaderAt - 5), Libarchive, ReadFailure::Header, 0},
      {"CutInFirstHeader", TruncatedAt(kFirstHeaderAt + 10), Unarr, ReadFailure::Header, 0},
      {"CutInFirstHeader", TruncatedAt(kFirstHeaderAt + 10), Libarchive, ReadFailure::Header, 0},
      {"CutInFirstData", TruncatedAt(kFirstDataAt + 500), Unarr, ReadFailure::Data, 0},
      {"CutInFirstData", TruncatedAt(kFirstDataAt + 500), Libarchive, ReadFailure::Data, 0},
      {"CutInSecondHeader", TruncatedAt(kSecondHeaderAt + 10), Unarr, ReadFailure::Header, 1},
      {"CutInSecondHeader", TruncatedAt(kSecondHeaderAt + 10), Libarchive, ReadFailure::Header, 1},
      {"CutInSecondData", TruncatedAt(kSecondDataAt + 2), Unarr, ReadFailure::Data, 1},
      {"CutInSecondData", TruncatedAt(kSecondDataAt + 2), Libarchive, ReadFailure::Data, 1},
  };
}

class RarWriterBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(RarWriterBroken, ReaderRefusesWhereTheArchiveIsBroken) {
  const BrokenCase& testCase = GetParam();
  const std::vector<RarEntry> entries = BrokenCaseEntries();
  TempDir folder;
  const std::string path = folder.write("BROKEN.RAR", WriteStoredRar(entries, testCase.options));

  const ReadBackResult result = ReadArchive(testCase.refusingReader, path);

  EXPECT_EQ(result.failure, testCase.failure) << result.message;
  // Has to stop the test on a mismatch, because the loop uses the same index for the entries
  // written.
  ASSERT_EQ(result.entries.size(), testCase.entriesBeforeFailure);
  for (std::size_t i = 0; i < result.entries.size(); ++i) {
    EXPECT_EQ(result.entries[i].name, entries[i].name);
    EXPECT_TRUE(result.entries[i].data == entries[i].data) << entries[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RarWriterBroken, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& testInfo) {
                           // Some labels occur once for each reader, and test names must be
                           // unique, so the reader is added: CutInFirstData_unarr and
                           // CutInFirstData_libarchive.
                           return std::string(testInfo.param.label) + "_" +
                                  ReaderName(testInfo.param.refusingReader);
                         });

// The same archive unbroken is read whole by both, so the refusals above come from the breakage.
TEST(RarWriterBroken, UnbrokenArchiveOfTheseEntriesIsReadWhole) {
  const std::vector<RarEntry> entries = BrokenCaseEntries();
  TempDir folder;
  const std::string path = folder.write("WHOLE.RAR", WriteStoredRar(entries));
  for (ArchiveReader reader : {ArchiveReader::Unarr, ArchiveReader::Libarchive}) {
    const ReadBackResult result = ReadArchive(reader, path);
    EXPECT_EQ(result.failure, ReadFailure::None) << ReaderName(reader) << ": " << result.message;
    EXPECT_EQ(result.entries.size(), entries.size()) << ReaderName(reader);
  }
}

}  // namespace
