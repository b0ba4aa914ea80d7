// The API over real archives made by the RAR archiver, as MANIFEST.tsv describes them.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "crc32.h"
#include "rar5_writer.h"
#include "rar_manifest.h"
#include "support/temp_dir.h"
#include "unrar_api.h"
#include "unrar_session.h"

namespace {

constexpr const char* kNoFixtures =
    "the real RAR archives are absent (PAGORIN_RAR_FIXTURES names no folder): skipped";

std::vector<ManifestRow> ManifestOrSkip() {
  const std::filesystem::path folder = RarFixtureFolder();
  return folder.empty() ? std::vector<ManifestRow>{} : ReadRarManifest(folder);
}

std::string FixturePath(const std::string& file) { return (RarFixtureFolder() / file).string(); }

std::vector<char> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process's peak resident size since the last ResetPeakResident(), in kilobytes.
long PeakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What the caller may gain while a file streams through it: its pieces and the ring they come
// through, not the file.
constexpr long kMostGrowthKilobytes = 8 * 1024;

constexpr std::uint64_t kLargeFile = 100u * 1024 * 1024;

}  // namespace

TEST(RarFixtures, EveryGoodArchiveGivesItsFirstFileByteForByte) {
  const std::vector<ManifestRow> rows = ManifestOrSkip();
  if (rows.empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  for (const ManifestRow& row : rows) {
    if (row.expectError || row.unpackedSize > kLargeFile) {
      continue;
    }
    SCOPED_TRACE(row.file);
    const FirstFileRun run = TestFirstFile(FixturePath(row.file));
    ASSERT_EQ(run.firstFailure(), ERAR_SUCCESS)
        << "open " << run.openResult << ", header " << run.headerResult << ", process "
        << run.processResult;
    if (!row.firstEntry.empty() && row.firstEntry.front() != '(') {
      EXPECT_EQ(run.header.FileName, row.firstEntry);
    }
    EXPECT_EQ(run.header.UnpSize, static_cast<unsigned>(row.unpackedSize));
    EXPECT_EQ(run.received.total, row.unpackedSize);
    EXPECT_EQ(run.received.md5, row.md5);
    for (const int size : run.received.chunkSizes) {
      EXPECT_GT(size, 0);
      EXPECT_LE(size, 64 * 1024);
    }
  }
}

TEST(RarFixtures, TheCompressionBombStreamsWithBoundedMemory) {
  const std::vector<ManifestRow> rows = ManifestOrSkip();
  if (rows.empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  bool found = false;
  for (const ManifestRow& row : rows) {
    if (row.expectError || row.unpackedSize <= kLargeFile) {
      continue;
    }
    SCOPED_TRACE(row.file);
    found = true;
    ResetPeakResident();
    const long before = ResidentKilobytes();
    const FirstFileRun run = TestFirstFile(FixturePath(row.file));
    ASSERT_EQ(run.firstFailure(), ERAR_SUCCESS);
    EXPECT_EQ(run.received.total, row.unpackedSize);
    EXPECT_EQ(run.received.md5, row.md5);
    // The decoding's memory is the worker's; the caller holds a piece at a time.
    EXPECT_LT(PeakResidentKilobytes() - before, kMostGrowthKilobytes);
  }
  EXPECT_TRUE(found) << "the manifest lists no file larger than 100 MiB";
}

TEST(RarFixtures, EveryArchiveMarkedAsErrorFails) {
  const std::vector<ManifestRow> rows = ManifestOrSkip();
  if (rows.empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  for (const ManifestRow& row : rows) {
    if (!row.expectError) {
      continue;
    }
    SCOPED_TRACE(row.file);
    EXPECT_NE(TestFirstFile(FixturePath(row.file)).firstFailure(), ERAR_SUCCESS);
  }
}

struct FailureCase {
  const char* file;
  int headerResult;
  int processResult;
};

TEST(RarFixtures, FailingArchivesGiveTheirOwnResults) {
  if (RarFixtureFolder().empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  const std::vector<FailureCase> cases = {
      {"libarchive_rar_encryption_data.rar", ERAR_SUCCESS, ERAR_MISSING_PASSWORD},
      {"libarchive_rar_invalid1.rar", ERAR_SUCCESS, ERAR_BAD_DATA},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const FirstFileRun run = TestFirstFile(FixturePath(c.file));
    EXPECT_EQ(run.openResult, ERAR_SUCCESS);
    EXPECT_EQ(run.headerResult, c.headerResult);
    EXPECT_EQ(run.processResult, c.processResult);
  }
}

TEST(RarFixtures, EncryptedFilesAreFlaggedAndGiveNoData) {
  if (RarFixtureFolder().empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  UnrarSession session(FixturePath("libarchive_rar_encryption_data.rar"));
  ASSERT_TRUE(session.isOpen());
  char password[] = "secret";
  RARSetPassword(nullptr, password);
  RARHeaderData header;
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_STREQ(header.FileName, "foo.txt");
  EXPECT_NE(header.Flags & 0x04u, 0u);
  EXPECT_EQ(session.process(RAR_TEST), ERAR_MISSING_PASSWORD);
  EXPECT_TRUE(session.received().chunkSizes.empty());
}

TEST(RarFixtures, TheRar5ReaderReportsTheFileHeader) {
  if (RarFixtureFolder().empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  const FirstFileRun run = TestFirstFile(FixturePath("testfile.rar5.rar"), true);
  ASSERT_EQ(run.firstFailure(), ERAR_SUCCESS);
  EXPECT_STREQ(run.header.FileName, "testfile.txt");
  EXPECT_EQ(run.header.UnpVer, 50u);
  EXPECT_NE(run.header.FileTime, 0u);
  const std::string text = "Testing 123\n";
  EXPECT_EQ(std::string(run.received.bytes.begin(), run.received.bytes.end()), text);
  EXPECT_EQ(run.header.FileCRC, Crc32(0, text.data(), text.size()));
  EXPECT_EQ(run.header.UnpSize, text.size());
  EXPECT_EQ(run.header.PackSize, text.size());  // stored
  EXPECT_EQ(run.header.Method, 0x30u);
}

struct CorruptionCase {
  const char* file;
  std::size_t offset;  // the byte that is flipped in a copy
  const char* what;
};

TEST(RarFixtures, DamagedCopiesOfGoodArchivesFail) {
  if (RarFixtureFolder().empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  const std::vector<CorruptionCase> cases = {
      {"testfile.rar5.rar", 12, "RAR 5 main header"},
      {"testfile.rar5.rar", 0x1F, "RAR 5 file header"},
      {"testfile.rar5.rar", 0x42, "RAR 5 stored data"},
      {"testfile.rar3.rar", 9, "RAR 2.9 archive header"},
      {"lipsum_rar4_default.rar", 500, "RAR 2.9 compressed data"},
      {"rar2_v20.rar", 200, "RAR 2.0 compressed data"},
  };
  for (const CorruptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    std::vector<char> bytes = ReadWhole(FixturePath(c.file));
    ASSERT_LT(c.offset, bytes.size());
    bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x5A);
    TempDir dir;
    const FirstFileRun run =
        TestFirstFile(dir.write("copy.rar", std::string_view(bytes.data(), bytes.size())));
    EXPECT_NE(run.firstFailure(), ERAR_SUCCESS);
  }
}

namespace {

// Where the blocks of a one-file archive end, in bytes from its start.
struct OneFileLayout {
  const char* file;
  std::size_t signatureEnd;
  std::size_t mainHeaderEnd;
  std::size_t fileHeaderEnd;
  std::size_t dataEnd;
  std::size_t size;  // the end block runs from dataEnd to here
};

// The first step that did not succeed, and its code; the step after the data is the next header.
struct CutOutcome {
  const char* step;
  int code;
  bool operator==(const CutOutcome& other) const {
    return std::string_view(step) == other.step && code == other.code;
  }
};

std::ostream& operator<<(std::ostream& out, const CutOutcome& outcome) {
  return out << outcome.step << " gives " << outcome.code;
}

CutOutcome ReadFirstFileAndNextHeader(const std::string& path) {
  UnrarSession session(path);
  if (!session.isOpen()) {
    return {"open", session.openResult()};
  }
  RARHeaderData header;
  if (const int result = session.readHeader(header); result != ERAR_SUCCESS) {
    return {"header", result};
  }
  if (const int result = session.process(RAR_TEST); result != ERAR_SUCCESS) {
    return {"process", result};
  }
  return {"next header", session.readHeader(header)};
}

// What an archive cut after `at` bytes must give, by the block the cut falls in: the same for
// either format. A cut between two blocks leaves a shorter archive that is whole.
CutOutcome ExpectedForCut(const OneFileLayout& layout, std::size_t at) {
  if (at < layout.signatureEnd) {
    return {"open", ERAR_BAD_ARCHIVE};
  }
  if (at < layout.mainHeaderEnd) {
    return {"open", ERAR_BAD_DATA};
  }
  if (at == layout.mainHeaderEnd) {
    return {"header", ERAR_END_ARCHIVE};  // no file at all
  }
  if (at < layout.fileHeaderEnd) {
    return {"header", ERAR_BAD_DATA};
  }
  if (at < layout.dataEnd) {
    return {"process", ERAR_BAD_DATA};
  }
  if (at == layout.dataEnd || at == layout.size) {
    return {"next header", ERAR_END_ARCHIVE};  // without its end block, or whole
  }
  return {"next header", ERAR_BAD_DATA};
}

}  // namespace

TEST(RarFixtures, AnArchiveCutAnywhereGivesTheSameCodesInEitherFormat) {
  if (RarFixtureFolder().empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  // RAR 2.9: a 7-byte marker, a 13-byte archive header, a 44-byte file header, 27 bytes of data
  // and a 7-byte end block. RAR 5: an 8-byte signature, a 15-byte main header, a 39-byte file
  // header, 12 bytes of stored data and an 8-byte end header.
  const OneFileLayout layouts[] = {
      {"testfile.rar3.rar", 7, 20, 64, 91, 98},
      {"testfile.rar5.rar", 8, 23, 62, 74, 82},
  };
  for (const OneFileLayout& layout : layouts) {
    const std::vector<char> whole = ReadWhole(FixturePath(layout.file));
    ASSERT_EQ(whole.size(), layout.size) << layout.file;
    TempDir dir;
    for (std::size_t at = 0; at <= layout.size; ++at) {
      SCOPED_TRACE(std::string(layout.file) + " cut after " + std::to_string(at) + " bytes");
      const std::string path = dir.write("cut.rar", std::string_view(whole.data(), at));
      EXPECT_EQ(ReadFirstFileAndNextHeader(path), ExpectedForCut(layout, at));
    }
  }
}

TEST(RarFixtures, EncryptedDataAsksForAPasswordInEitherFormat) {
  if (RarFixtureFolder().empty()) {
    GTEST_SKIP() << kNoFixtures;
  }
  Rar5Entry entry;
  entry.name = "foo.txt";
  entry.data.assign(16, 0x5C);  // one AES block, as the older format's fixture holds
  entry.withCrc = false;
  entry.encrypted = true;
  TempDir dir;
  const std::string paths[] = {FixturePath("libarchive_rar_encryption_data.rar"),
                               dir.write("encrypted.rar", WriteStoredRar5({entry}))};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    UnrarSession session(path);
    ASSERT_TRUE(session.isOpen());
    RARHeaderData header;
    ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
    EXPECT_STREQ(header.FileName, "foo.txt");
    EXPECT_NE(header.Flags & 0x04u, 0u) << "flagged as encrypted";
    EXPECT_EQ(session.process(RAR_TEST), ERAR_MISSING_PASSWORD);
    EXPECT_TRUE(session.received().chunkSizes.empty());
  }
}
