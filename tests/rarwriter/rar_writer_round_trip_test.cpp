/*
 * Writes each set of entries to a file and reads it back with unarr and with libarchive, so that
 * two separate RAR readers judge the archive. The number, order, names and bytes of the entries
 * must survive, and the reader must report no failure.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "archive_readers.h"
#include "sample_entries.h"
#include "support/rar_writer.h"
#include "support/temp_dir.h"
#include "support/rar_write_options.h"

namespace {

struct RoundTripCase {
  const char* label;
  std::vector<RarEntry> entries;
  RarWriteOptions options;
};

void PrintTo(const RoundTripCase& testCase, std::ostream* out) { *out << testCase.label; }

// The empty file between others makes a reader find the next header after no data at all; the tail
// after the megabyte makes it step over 1048576 bytes.
std::vector<RoundTripCase> RoundTripCases() {
  const std::vector<RarEntry> severalFiles = {
      {"BOOK.TXT", BytesOf("First line\r\nSecond line\r\n")},
      {"README", BytesOf("x")},
      {"NOTES.DOC", BytesOf(std::string(3000, 'n') + "end")},
  };
  return {
      {"SeveralFiles", severalFiles, {}},
      {"EmptyFileAlone", {{"EMPTY.TXT", {}}}, {}},
      {"EmptyFileBetweenOthers",
       {{"A.TXT", BytesOf("before")}, {"EMPTY.TXT", {}}, {"C.TXT", BytesOf("after")}},
       {}},
      {"EveryByteValue", {{"BINARY.BIN", EveryByteValue()}}, {}},
      {"OneMegabyte", {{"BIG.DAT", NoiseBytes(1 << 20, 7)}, {"TAIL.TXT", BytesOf("tail")}}, {}},
      {"WithoutEndBlock", severalFiles, WithoutEndBlock()},
      {"NoEntries", {}, {}},
  };
}

class RarWriterRoundTrip
    : public ::testing::TestWithParam<std::tuple<ArchiveReader, RoundTripCase>> {};

TEST_P(RarWriterRoundTrip, ReaderGivesEveryEntryByNameAndBytes) {
  const auto& [reader, testCase] = GetParam();
  TempDir folder;
  const std::string path =
      folder.write("TEST.RAR", WriteStoredRar(testCase.entries, testCase.options));

  const ReadBackResult result = ReadArchive(reader, path);

  EXPECT_EQ(result.failure, ReadFailure::None) << result.message;
  // Fatal, because the loop indexes both lists by the number written.
  ASSERT_EQ(result.entries.size(), testCase.entries.size());
  for (std::size_t i = 0; i < testCase.entries.size(); ++i) {
    EXPECT_EQ(result.entries[i].name, testCase.entries[i].name) << "entry " << i;
    // Compared with == inside EXPECT_TRUE so that a mismatch in the megabyte file reports sizes
    // instead of printing its bytes.
    EXPECT_TRUE(result.entries[i].data == testCase.entries[i].data)
        << "entry " << i << " (" << testCase.entries[i].name << "): read "
        << result.entries[i].data.size() << " bytes, wrote " << testCase.entries[i].data.size();
  }
}

// Two readers times seven cases make 14 tests.
INSTANTIATE_TEST_SUITE_P(
    Cases, RarWriterRoundTrip,
    ::testing::Combine(::testing::Values(ArchiveReader::Unarr, ArchiveReader::Libarchive),
                       ::testing::ValuesIn(RoundTripCases())),
    [](const auto& testInfo) {
      return ReaderName(std::get<0>(testInfo.param)) + "_" + std::get<1>(testInfo.param).label;
    });

}  // namespace
