// The API over archives that the project's own writer makes: results, the order of the data and
// the walk through the files.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "crc32.h"
#include "support/rar_writer.h"
#include "support/temp_dir.h"
#include "unrar_api.h"
#include "unrar_extensions.h"
#include "unrar_session.h"

namespace {

// The bytes rise by 7 and shift by one more every 251 places, so pieces that are swapped, repeated
// or lost do not easily compare equal. Byte 1 is 7; byte 251 is 1757 + 1 = 1758, which is 222
// after the cut to eight bits.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  return data;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The name is fixed, so a second archive needs a TempDir of its own.
std::string WriteArchive(const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
  return dir.write("book.rar", std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// The three contents differ, so a test can tell from the bytes which file it was given.
const std::vector<RarEntry> kThreeFiles = {
    {"FIRST.TXT", Bytes("the first file\r\n")},
    {"SECOND.TXT", Bytes("the second file\r\n")},
    {"THIRD.TXT", Bytes("the third file\r\n")},
};

// One path to open and its expected result. The file is made by a function, because its folder
// exists only once the case runs.
struct OpenCase {
  const char* name;
  std::function<std::string(const TempDir&)> makeFile;
  int expected;
};

// Works on a copy, so the caller's bytes stay whole. An offset past the end throws instead of
// leaving the archive undamaged, which would let a case test nothing.
std::vector<std::uint8_t> WithFlippedByte(std::vector<std::uint8_t> bytes, std::size_t offset) {
  bytes.at(offset) ^= 0xFF;
  return bytes;
}

}  // namespace

TEST(RarOpenArchive, GivesTheResultForWhatThePathHolds) {
  // The cases run from no readable file, through contents that are no archive, to a full signature
  // with nothing valid behind it: only the last kind is bad data rather than a bad archive. The
  // marker takes bytes 0 to 6, so offset 7 is the first byte of the archive header's CRC, and
  // offset 9, after the two CRC bytes, is its type.
  const std::vector<OpenCase> cases = {
      {"a stored archive", [](const TempDir& d) { return WriteArchive(d, WriteStoredRar(kThreeFiles)); },
       ERAR_SUCCESS},
      {"a missing file", [](const TempDir& d) { return d.file("absent.rar"); }, ERAR_EOPEN},
      {"a folder", [](const TempDir& d) { return d.path().string(); }, ERAR_EOPEN},
      {"a text file", [](const TempDir& d) { return d.write("book.rar", "Not an archive at all\r\n"); },
       ERAR_BAD_ARCHIVE},
      {"an empty file", [](const TempDir& d) { return d.write("book.rar", ""); }, ERAR_BAD_ARCHIVE},
      {"half a signature", [](const TempDir& d) { return d.write("book.rar", "Rar"); }, ERAR_BAD_ARCHIVE},
      {"a signature alone", [](const TempDir& d) { return d.write("book.rar", std::string("Rar!\x1A\x07\x00", 7)); },
       ERAR_BAD_DATA},
      {"a RAR 5 signature alone",
       [](const TempDir& d) { return d.write("book.rar", std::string("Rar!\x1A\x07\x01\x00", 8)); },
       ERAR_BAD_DATA},
      {"a broken archive header CRC",
       [](const TempDir& d) { return WriteArchive(d, WithFlippedByte(WriteStoredRar(kThreeFiles), 7)); },
       ERAR_BAD_DATA},
      {"an archive header of the wrong type",
       [](const TempDir& d) { return WriteArchive(d, WithFlippedByte(WriteStoredRar(kThreeFiles), 9)); },
       ERAR_BAD_DATA},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    UnrarSession session(c.makeFile(dir));
    EXPECT_EQ(session.openResult(), c.expected);
    EXPECT_EQ(session.isOpen(), c.expected == ERAR_SUCCESS);
  }
}

// Without a record there is nowhere to put a code, so the null handle is the whole answer; with a
// record but no name, the code must be in OpenResult as well.
TEST(RarOpenArchive, RefusesMissingRecordsAndNames) {
  EXPECT_EQ(RAROpenArchive(nullptr), nullptr);
  RAROpenArchiveData data{};
  data.ArcName = nullptr;
  data.OpenMode = RAR_OM_EXTRACT;
  EXPECT_EQ(RAROpenArchive(&data), nullptr);
  EXPECT_EQ(data.OpenResult, static_cast<unsigned>(ERAR_EOPEN));
}

TEST(RarProcessFile, HandsTheDataOverInOrderedPiecesOfBoundedSize) {
  // At 64 KiB a piece at most, 300000 bytes need five pieces or more, so the order in which they
  // are joined matters.
  const std::vector<std::uint8_t> text = Pattern(300000);
  TempDir dir;
  const FirstFileRun run =
      TestFirstFile(WriteArchive(dir, WriteStoredRar({{"BIG.TXT", text}, {"NEXT.TXT", Bytes("x")}})), true);
  ASSERT_EQ(run.firstFailure(), ERAR_SUCCESS);
  EXPECT_EQ(run.header.UnpSize, text.size());
  EXPECT_GT(run.received.chunkSizes.size(), 1u);
  for (const int size : run.received.chunkSizes) {
    EXPECT_GT(size, 0);
    EXPECT_LE(size, 64 * 1024);
  }
  EXPECT_EQ(run.received.total, text.size());
  // Compared inside EXPECT_TRUE, so that a failure does not print 300000 bytes twice.
  EXPECT_TRUE(run.received.bytes == text);
}

TEST(RarReadHeader, ReportsTheStoredFileHeader) {
  const std::vector<std::uint8_t> text = Pattern(1234);
  TempDir dir;
  const std::string path = WriteArchive(dir, WriteStoredRar({{"\x8A\xAD\xA8\xA3\xA0.TXT", text}}));
  UnrarSession session(path);
  ASSERT_TRUE(session.isOpen());
  RARHeaderData header;
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_STREQ(header.ArcName, path.c_str());
  EXPECT_STREQ(header.FileName, "\x8A\xAD\xA8\xA3\xA0.TXT");  // the OEM bytes as they are
  EXPECT_EQ(header.UnpSize, 1234u);
  EXPECT_EQ(header.PackSize, 1234u);
  EXPECT_EQ(header.FileCRC, Crc32(0, text.data(), text.size()));
  EXPECT_EQ(header.Method, 0x30u);  // store
  EXPECT_EQ(header.Flags & 0x04u, 0u);
  EXPECT_EQ(header.FileAttr, 0x20u);
  // The DOS form of the time: years since 1980 from bit 25, the month from bit 21, the day from
  // bit 16 and the hour from bit 11. Minutes and seconds are zero and add nothing.
  EXPECT_EQ(header.FileTime, ((1998u - 1980u) << 25) | (5u << 21) | (11u << 16) | (12u << 11));
}

TEST(RarReadHeader, CutsLongNamesToTheRecordAndEndsThemWithNul) {
  const std::string longName(300, 'N');
  TempDir dir;
  // Two nested folders, because Linux file systems commonly limit one name to 255 bytes. Together
  // they make 301 characters, so the path is longer than the 259 that fit, whatever the temporary
  // folder is called.
  const std::string deepFolder = std::string(200, 'd') + "/" + std::string(100, 'e');
  const std::string path = dir.write(deepFolder + "/book.rar", [] {
    const auto bytes = WriteStoredRar({{std::string(300, 'N'), Bytes("text")}});
    return std::string(bytes.begin(), bytes.end());
  }());
  UnrarSession session(path);
  ASSERT_TRUE(session.isOpen());
  RARHeaderData header;
  std::memset(&header, 'X', sizeof header);  // no NUL of its own anywhere
  // A null handle is refused even with a good record to fill.
  ASSERT_EQ(RARReadHeader(nullptr, &header), ERAR_UNKNOWN);
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  // The record has room for 260 bytes: 259 of the name and the NUL. Building a string from the
  // field also depends on that NUL, as the record was filled with 'X' before.
  EXPECT_EQ(std::string(header.FileName), longName.substr(0, 259));
  EXPECT_EQ(std::string(header.ArcName), path.substr(0, 259));
}

// No data means no call of the callback at all, not one call with size zero. The second file shows
// that the walk goes on from the right place after an empty one.
TEST(RarProcessFile, AnEmptyFileGivesNoDataAndSuccess) {
  TempDir dir;
  UnrarSession session(WriteArchive(dir, WriteStoredRar({{"EMPTY.TXT", {}}, {"FULL.TXT", Bytes("full")}})));
  ASSERT_TRUE(session.isOpen());
  RARHeaderData header;
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_EQ(header.UnpSize, 0u);
  EXPECT_EQ(session.process(RAR_TEST), ERAR_SUCCESS);
  EXPECT_TRUE(session.received().chunkSizes.empty());
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_STREQ(header.FileName, "FULL.TXT");
  EXPECT_EQ(session.process(RAR_TEST, true), ERAR_SUCCESS);
  EXPECT_TRUE(session.received().bytes == Bytes("full"));
}

TEST(RarReadHeader, WalksTheFilesInOrderAndThenReportsTheEnd) {
  // An archive may stop after its last file without an end block; the caller must get the same end
  // of the archive either way.
  for (const bool endBlock : {true, false}) {
    SCOPED_TRACE(endBlock ? "with end block" : "without end block");
    TempDir dir;
    RarWriteOptions options;
    options.endBlock = endBlock;
    UnrarSession session(WriteArchive(dir, WriteStoredRar(kThreeFiles, options)));
    ASSERT_TRUE(session.isOpen());
    RARHeaderData header;
    ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
    EXPECT_STREQ(header.FileName, "FIRST.TXT");
    EXPECT_EQ(session.process(RAR_SKIP), ERAR_SUCCESS);
    EXPECT_TRUE(session.received().chunkSizes.empty());
    ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
    EXPECT_STREQ(header.FileName, "SECOND.TXT");
    // Reading the next header without processing passes over the file.
    ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
    EXPECT_STREQ(header.FileName, "THIRD.TXT");
    EXPECT_EQ(session.process(RAR_TEST, true), ERAR_SUCCESS);
    // Only the third file's bytes are there: nothing of the two files passed over has reached the
    // callback.
    EXPECT_TRUE(session.received().bytes == kThreeFiles[2].data);
    EXPECT_EQ(session.readHeader(header), ERAR_END_ARCHIVE);
    // Asking again past the end gives the same answer, so a caller may repeat the call.
    EXPECT_EQ(session.readHeader(header), ERAR_END_ARCHIVE);
  }
}

// Processing needs a header that was read and not yet used up: it is refused before the first
// header and again after the file is done. Each refusal leaves the handle usable, as the later
// calls on it show.
TEST(RarProcessFile, RefusesWhatItCannotDo) {
  TempDir dir;
  const std::string path = WriteArchive(dir, WriteStoredRar(kThreeFiles));
  const std::filesystem::path destination = dir.path() / "out";
  std::filesystem::create_directories(destination);
  UnrarSession session(path);
  ASSERT_TRUE(session.isOpen());
  EXPECT_EQ(session.process(RAR_TEST), ERAR_UNKNOWN) << "no header was read";
  RARHeaderData header;
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_EQ(session.process(RAR_TEST), ERAR_SUCCESS);
  EXPECT_EQ(session.process(RAR_TEST), ERAR_UNKNOWN) << "the file was processed already";
  EXPECT_EQ(RARProcessFile(nullptr, RAR_TEST, nullptr, nullptr), ERAR_UNKNOWN);
  std::string destinationText = destination.string();
  // Nothing is written to disc, wherever the caller points.
  RAROpenArchiveData data{};
  std::string name = path;
  data.ArcName = name.data();
  data.OpenMode = RAR_OM_EXTRACT;
  // Opened through the API itself, because the extraction below has to pass a destination folder.
  RarHandle handle = RAROpenArchive(&data);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(RARReadHeader(handle, &header), ERAR_SUCCESS);
  EXPECT_EQ(RARProcessFile(handle, RAR_EXTRACT, destinationText.data(), nullptr), ERAR_ECREATE);
  // The refused extraction has not ended the walk: the next header can still be read.
  ASSERT_EQ(RARReadHeader(handle, &header), ERAR_SUCCESS);
  // 7 is none of skip, test and extract, and a file that could be processed is waiting, so the
  // operation alone is the reason for the refusal.
  EXPECT_EQ(RARProcessFile(handle, 7, nullptr, nullptr), ERAR_UNKNOWN);
  EXPECT_EQ(RARCloseArchive(handle), ERAR_SUCCESS);
  // The folder was made beforehand, so a missing folder cannot be what kept files from being
  // written.
  EXPECT_TRUE(std::filesystem::is_empty(destination));
}

// In listing mode a test succeeds without unpacking: the callback gets nothing, and the walk moves
// on to the second file.
TEST(RarProcessFile, AHandleOpenedForListingGivesNoData) {
  TempDir dir;
  UnrarSession session(WriteArchive(dir, WriteStoredRar(kThreeFiles)), RAR_OM_LIST);
  ASSERT_TRUE(session.isOpen());
  RARHeaderData header;
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_EQ(session.process(RAR_TEST), ERAR_SUCCESS);
  EXPECT_TRUE(session.received().chunkSizes.empty());
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_STREQ(header.FileName, "SECOND.TXT");
}

// The 200000 bytes would need at least four pieces of 64 KiB. The callback stops at the first, and
// the count shows that it is not called again after saying no.
TEST(RarProcessFile, StopsWhenTheCallbackCancels) {
  TempDir dir;
  UnrarSession session(WriteArchive(dir, WriteStoredRar({{"BIG.TXT", Pattern(200000)}})));
  ASSERT_TRUE(session.isOpen());
  RARHeaderData header;
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_EQ(session.process(RAR_TEST, false, 1), ERAR_UNKNOWN);
  EXPECT_EQ(session.received().chunkSizes.size(), 1u);
}

// The CRC is checked even when nobody takes the data, so both a good and a broken archive are run
// with no callback set.
TEST(RarProcessFile, TestsWithoutACallback) {
  for (const bool breakData : {false, true}) {
    TempDir dir;
    RarWriteOptions options;
    options.breakFirstDataCrc = breakData;
    const std::string path = WriteArchive(dir, WriteStoredRar(kThreeFiles, options));
    RAROpenArchiveData data{};
    // The record takes a pointer to non-const char, hence the cast; the string has to outlive the
    // call.
    data.ArcName = const_cast<char*>(path.c_str());
    data.OpenMode = RAR_OM_EXTRACT;
    RarHandle handle = RAROpenArchive(&data);
    ASSERT_NE(handle, nullptr);
    RARHeaderData header{};
    ASSERT_EQ(RARReadHeader(handle, &header), ERAR_SUCCESS);
    EXPECT_EQ(RARProcessFile(handle, RAR_TEST, nullptr, nullptr), breakData ? ERAR_BAD_DATA : ERAR_SUCCESS);
    RARCloseArchive(handle);
  }
}

// A damaged archive and the call that must notice it. The archive itself opens in each of these
// cases; the damage shows at the header or only when the file is processed.
struct DamageCase {
  const char* name;
  RarWriteOptions options;
  std::vector<RarEntry> entries;
  int headerResult;
  int processResult;  // -1 where the header already failed
};

TEST(RarProcessFile, ReportsDamagedArchivesAtTheStepThatMeetsTheDamage) {
  const std::vector<RarEntry> one = {{"BOOK.TXT", Pattern(5000)}};
  const std::vector<RarEntry> empty = {{"EMPTY.TXT", {}}};
  // Marker 7 + archive header 13 = 20; the file header is 32 bytes plus the 8 of "BOOK.TXT".
  const std::size_t dataStart = 20 + 32 + 8;
  // Gives options that end the archive after the first `at` bytes, so that the damage is a plain
  // cut and not a changed byte.
  auto cut = [](std::size_t at) {
    RarWriteOptions options;
    options.truncateAt = at;
    return options;
  };
  RarWriteOptions brokenHeader;
  brokenHeader.breakFirstHeaderCrc = true;
  RarWriteOptions brokenData;
  brokenData.breakFirstDataCrc = true;
  // The first file header starts at byte 20 and the data at 60. Cutting at 24 leaves four bytes of
  // the header, and cutting at 57 loses the last three of the name, so reading the header fails.
  // Cutting at 2560 or 5059 leaves the header whole and the data short, which only processing
  // finds out. An empty file has no data to lose, but its CRC is still compared.
  const std::vector<DamageCase> cases = {
      {"broken file header CRC", brokenHeader, one, ERAR_BAD_DATA, -1},
      {"broken data CRC", brokenData, one, ERAR_SUCCESS, ERAR_BAD_DATA},
      {"broken CRC of an empty file", brokenData, empty, ERAR_SUCCESS, ERAR_BAD_DATA},
      {"cut inside the base header", cut(24), one, ERAR_BAD_DATA, -1},
      {"cut inside the file header", cut(dataStart - 3), one, ERAR_BAD_DATA, -1},
      {"cut inside the data", cut(dataStart + 2500), one, ERAR_SUCCESS, ERAR_BAD_DATA},
      {"cut one byte short", cut(dataStart + 4999), one, ERAR_SUCCESS, ERAR_BAD_DATA},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    UnrarSession session(WriteArchive(dir, WriteStoredRar(c.entries, c.options)));
    ASSERT_TRUE(session.isOpen());
    RARHeaderData header;
    EXPECT_EQ(session.readHeader(header), c.headerResult);
    if (c.processResult >= 0) {
      EXPECT_EQ(session.process(RAR_TEST), c.processResult);
    } else {
      EXPECT_EQ(session.readHeader(header), c.headerResult) << "a damaged header stops the walk";
    }
  }
}

// A stored file is copied from the archive piece by piece with its CRC taken on the way: the
// bytes arrive as they are, and a CRC that fails keeps back the last piece and gives bad data,
// whatever the length against the pieces'.
TEST(RarProcessFile, AStoredFileArrivesAsItsBytesAndABadCrcKeepsBackTheLastPiece) {
  // The sizes lie on and around multiples of the piece size: a single byte, exactly one piece, one
  // byte more, and longer runs with and without a short piece at the end.
  for (const std::size_t size : {std::size_t{1}, kUnpackChunkSize, kUnpackChunkSize + 1, 3 * kUnpackChunkSize + 5,
                                 4 * kUnpackChunkSize, 4 * kUnpackChunkSize + 1, 9 * kUnpackChunkSize + 3}) {
    for (const bool breakData : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (breakData ? " with a bad CRC" : ""));
      TempDir dir;
      RarWriteOptions options;
      options.breakFirstDataCrc = breakData;
      const std::vector<std::uint8_t> text = Pattern(size);
      UnrarSession session(WriteArchive(dir, WriteStoredRar({{"BOOK.TXT", text}, {"NEXT.TXT", Bytes("x")}}, options)));
      ASSERT_TRUE(session.isOpen());
      RARHeaderData header;
      ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
      EXPECT_EQ(session.process(RAR_TEST, true), breakData ? ERAR_BAD_DATA : ERAR_SUCCESS);
      // The length of the final piece. With 3 * kUnpackChunkSize + 5 the remainder 5 is the last
      // piece; with exactly 4 * kUnpackChunkSize the remainder is 0, and the last piece is a full
      // one.
      const std::size_t last = size % kUnpackChunkSize == 0 ? kUnpackChunkSize : size % kUnpackChunkSize;
      // With a bad CRC everything before the last piece has been handed over already. For a size
      // of one piece or less that leaves nothing, so the caller then sees no data at all.
      const std::size_t kept = breakData ? size - last : size;
      EXPECT_EQ(session.received().bytes, std::vector<std::uint8_t>(text.begin(), text.begin() + static_cast<long>(kept)));
      for (const int piece : session.received().chunkSizes) {
        EXPECT_LE(static_cast<std::size_t>(piece), kUnpackChunkSize);
      }
      // The walk is followed further only after a good file; what comes after bad data is not laid
      // down here.
      if (!breakData) {
        ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS) << "the walk goes on after the copy";
        EXPECT_STREQ(header.FileName, "NEXT.TXT");
        EXPECT_EQ(session.process(RAR_TEST, true), ERAR_SUCCESS);
        EXPECT_EQ(session.received().bytes, Bytes("x"));
      }
    }
  }
}

TEST(RarLibrary, ExportsTheSevenEntryPointsAndNothingOfItsOwnBesides) {
  const char* binDir = std::getenv("PAGORIN_BIN_DIR");
  if (binDir == nullptr) {
    GTEST_SKIP() << "PAGORIN_BIN_DIR is not set: run the test through ctest";
  }
  const std::string path = (std::filesystem::path(binDir) / "libunrar.so").string();
  // RTLD_NOW resolves the library's functions at once, so one that cannot be found fails here and
  // not in a later call. RTLD_LOCAL keeps its symbols from serving other libraries.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  for (const char* name : {"RAROpenArchive", "RARCloseArchive", "RARReadHeader", "RARProcessFile",
                           "RARSetChangeVolProc", "RARSetProcessDataProc", "RARSetPassword"}) {
    // Found by their plain names, so these functions must keep C linkage: a C++ name would carry
    // the parameter types.
    EXPECT_NE(::dlsym(library, name), nullptr) << name;
  }
  // Two of the library's own functions, by their C++ names.
  for (const char* name : {"_Z5Crc32jPKvm", "_Z19DetectArchiveFormatPKhm"}) {
    // The search covers this library and what it depends on, not the test program, so the Crc32
    // that this test calls itself does not count. A change of either function's parameters changes
    // its C++ name, and the check would then pass without looking at anything real.
    EXPECT_EQ(::dlsym(library, name), nullptr) << name;
  }
  ::dlclose(library);
}

namespace {

// One step of a caller's walk through an archive, and what it gave.
enum class Step { Header, Test, StoppedTest, Skip, Extract };

// Runs the steps on a fresh session and joins the open result and what each step gave into one
// string. Two walks can then be compared as a whole, and a difference shows at which step they
// parted.
std::string Walk(const std::string& path, const std::vector<Step>& steps, bool readAhead) {
  // The setting belongs to the process, not to the session, so it is set for both kinds of walk
  // and turned off again straight after the opening. Left on, it would reach archives opened
  // later.
  PagorinUnrarSetReadAhead(readAhead ? 1 : 0);
  UnrarSession session(path);
  PagorinUnrarSetReadAhead(0);
  std::string trace = std::to_string(session.openResult());
  for (const Step step : steps) {
    // Zeroed anew for each step, so that the name is a valid empty string when a read fails
    // without filling it, and no name is carried over from an earlier step.
    RARHeaderData header{};
    switch (step) {
      case Step::Header:
        trace += " header " + std::to_string(session.readHeader(header)) + " " + header.FileName;
        break;
      case Step::Test:
        trace += " test " + std::to_string(session.process(RAR_TEST, true)) + " " +
                 std::string(session.received().bytes.begin(), session.received().bytes.end());
        break;
      case Step::StoppedTest:
        // Cancels at the first piece; the total shows how much had reached the callback by then.
        trace += " stopped " + std::to_string(session.process(RAR_TEST, false, 1)) + " " +
                 std::to_string(session.received().total);
        break;
      case Step::Skip:
        trace += " skip " + std::to_string(session.process(RAR_SKIP));
        break;
      case Step::Extract:
        trace += " extract " + std::to_string(session.process(RAR_EXTRACT));
        break;
    }
  }
  return trace;
}

}  // namespace

// Read ahead, the worker has tested the first file by the time it is asked for; whatever the
// caller asks instead, each call gives what it gives without reading ahead.
TEST(RarReadAhead, EveryWalkGivesWhatItGivesWithoutReadingAhead) {
  TempDir dir;
  // Three full pieces and 7 bytes more, so a test stopped at the first piece leaves data that may
  // have been read ahead but must not turn up later.
  const std::string big(3 * kUnpackChunkSize + 7, 'b');
  const std::string path =
      WriteArchive(dir, WriteStoredRar({{"BOOK.TXT", Bytes(big)}, {"NEXT.TXT", Bytes("next")}, {"LAST.TXT", Bytes("z")}}));
  using S = Step;
  // Besides the usual walk from header to test, these leave the first file by skipping it, by
  // reading the next header, by a refused extraction or by a stopped test. Others ask for a file
  // before any header, or read a fourth header where only three files exist. The empty walk opens
  // the archive and closes it again with the work ahead never asked for.
  const std::vector<std::vector<Step>> walks = {
      {S::Header, S::Test, S::Header, S::Test, S::Header},
      {S::Header, S::Skip, S::Header, S::Test},
      {S::Header, S::Header, S::Test, S::Header},
      {S::Header, S::Extract, S::Header, S::Skip, S::Header},
      {S::Test, S::Header, S::Test},
      {S::Skip, S::Skip, S::Header, S::Header, S::Header, S::Header},
      {S::Header, S::StoppedTest, S::Header, S::Test},
      {S::Header, S::StoppedTest, S::Skip, S::Header},
      {},
  };
  for (std::size_t i = 0; i < walks.size(); ++i) {
    SCOPED_TRACE("walk " + std::to_string(i));
    // The walk without reading ahead is the measure, so no results are written down here; what the
    // codes themselves must be is left to the tests above.
    const std::string plain = Walk(path, walks[i], false);
    EXPECT_EQ(Walk(path, walks[i], true), plain);
  }
}
