// The RAR 5 path (libarchive plus the library's own header walk) over archives written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc32.h"
#include "rar5_writer.h"
#include "support/temp_dir.h"
#include "unrar_api.h"
#include "unrar_session.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Write(const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
  return dir.write("book.rar", std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// Leaves the other fields at their defaults; the tests then change kind or the CRC switches on the
// returned entry.
Rar5Entry File(std::string name, std::string_view text) {
  Rar5Entry entry;
  entry.name = std::move(name);
  entry.data = Bytes(text);
  return entry;
}

}  // namespace

TEST(Rar5Archive, GivesTheFirstFileAndItsOwnHeaderFields) {
  TempDir dir;
  // The Cyrillic letters take two bytes each in UTF-8, so the sizes expected below are byte counts
  // and not character counts.
  const std::string text = "Книга в UTF-8 и не только.\r\n";
  const FirstFileRun run = TestFirstFile(Write(dir, WriteStoredRar5({File("книга.txt", text)})), true);
  ASSERT_EQ(run.firstFailure(), ERAR_SUCCESS);
  EXPECT_STREQ(run.header.FileName, "книга.txt");
  EXPECT_EQ(run.header.UnpSize, text.size());
  EXPECT_EQ(run.header.PackSize, text.size());
  EXPECT_EQ(run.header.FileCRC, Crc32(0, text.data(), text.size()));
  EXPECT_EQ(run.header.Method, 0x30u);
  EXPECT_EQ(run.header.FileAttr, 0x20u);
  EXPECT_EQ(std::string(run.received.bytes.begin(), run.received.bytes.end()), text);
}

TEST(Rar5Archive, PassesOverFoldersAndServiceHeadersAndEndsWithTheLastFile) {
  Rar5Entry folder = File("books", "");
  folder.kind = Rar5Entry::Kind::Folder;
  Rar5Entry comment = File("CMT", "an archive comment");
  comment.kind = Rar5Entry::Kind::Service;
  TempDir dir;
  // The first file is preceded by a folder and a service header, the second by a service header
  // only, so both kinds must be passed over for the names below to come in this order.
  UnrarSession session(Write(dir, WriteStoredRar5({folder, comment, File("books/one.txt", "one"),
                                                   comment, File("books/two.txt", "two")})));
  ASSERT_TRUE(session.isOpen());
  RARHeaderData header;
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_STREQ(header.FileName, "books/one.txt");
  EXPECT_EQ(header.FileCRC, Crc32(0, "one", 3)) << "the own walk kept step with libarchive";
  // The first file is never processed: reading the next header must skip its data by itself.
  ASSERT_EQ(session.readHeader(header), ERAR_SUCCESS);
  EXPECT_STREQ(header.FileName, "books/two.txt");
  EXPECT_EQ(header.FileCRC, Crc32(0, "two", 3));
  EXPECT_EQ(session.process(RAR_TEST, true), ERAR_SUCCESS);
  // Only the second file's bytes are here, since each process() call starts with an empty record.
  EXPECT_TRUE(session.received().bytes == Bytes("two"));
  EXPECT_EQ(session.readHeader(header), ERAR_END_ARCHIVE);
}

TEST(Rar5Archive, ReportsDamageAtTheStepThatMeetsIt) {
  struct Case {
    const char* name;
    Rar5Entry entry;
    int headerResult;
    int processResult;  // -1 where the header already failed
  };
  Rar5Entry badData = File("bad.txt", "the data does not match");
  badData.breakDataCrc = true;
  Rar5Entry badHeader = File("bad.txt", "the header does not match");
  badHeader.breakHeaderCrc = true;
  // With no CRC stored there is nothing to compare the data with, and processing is expected to
  // succeed.
  Rar5Entry noCrc = File("hashed.txt", "no CRC to check");
  noCrc.withCrc = false;
  const std::vector<Case> cases = {
      {"broken data CRC", badData, ERAR_SUCCESS, ERAR_BAD_DATA},
      {"broken header CRC", badHeader, ERAR_BAD_DATA, -1},
      {"no CRC at all", noCrc, ERAR_SUCCESS, ERAR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    UnrarSession session(Write(dir, WriteStoredRar5({c.entry})));
    ASSERT_TRUE(session.isOpen());
    RARHeaderData header;
    EXPECT_EQ(session.readHeader(header), c.headerResult);
    // A header that failed leaves no current file, so process() is called only where a result is
    // listed.
    if (c.processResult >= 0) {
      EXPECT_EQ(session.process(RAR_TEST), c.processResult);
    }
  }
}

TEST(Rar5Archive, ACutArchiveFailsWhereverTheFirstFileIsCut) {
  const std::vector<std::uint8_t> whole = WriteStoredRar5({File("book.txt", "A short text to cut.")});
  // The signature and the main header take 8 + 4 + 1 + 3 bytes, the end header the last 8.
  const std::size_t firstFileStart = 16;
  // Cutting exactly here would leave the first file complete and only the end header gone, so the
  // loop stops one byte earlier.
  const std::size_t endStart = whole.size() - 8;
  // The first cut, at 16 bytes, leaves an archive without files. It still counts as a failure,
  // because reaching the end instead of a header is not ERAR_SUCCESS.
  for (std::size_t at = firstFileStart; at < endStart; ++at) {
    SCOPED_TRACE(at);
    TempDir dir;
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at));
    // The failing step moves with the cut, so the test asks only that one of open, header or
    // process fails.
    EXPECT_NE(TestFirstFile(Write(dir, cut)).firstFailure(), ERAR_SUCCESS);
  }
}
