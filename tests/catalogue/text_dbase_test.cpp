/*
 * Writes small catalogue files into a temporary folder and checks what Text_DBase makes of them:
 * open() returns the number of whole records, entries() repeats it, and get() decodes one record
 * by its index. The rows from Rows() carry their index in author, title and size, so a record read
 * from the wrong place shows at once. Unusable lengths and missing files must give zero records,
 * and a file cut after opening must give empty fields. The last test reads a catalogue through a
 * FileWindow, with Text_DBase and with BlockFileReader directly.
 */
#include "catalogue/block_file_reader.h"
#include "catalogue/text_dbase.h"

#include "support/dbase_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// A dBase header takes 32 bytes, 32 more for each field and one terminator; with the seven fields
// of a row that is 32 + 7 * 32 + 1 = 257.
constexpr int kHeaderLength = 257;  // what the writer writes
constexpr int kRecordLength = 105;

// The defaults fill the fields a test does not look at, so a test names only what it checks. Size
// is a text because some tests store values that are no number.
CatalogueRow Row(std::string author, std::string title = "T", std::string size = "1") {
  CatalogueRow row;
  row.author = std::move(author);
  row.title = std::move(title);
  row.genre = "g";
  row.size = std::move(size);
  row.fileName = "F";
  row.disc = "1";
  row.isNew = "0";
  return row;
}

// Row i holds "author<i>", "title<i>" and the size 100 + i; row 2, for example, reads back as
// author2, title2 and 102.
std::vector<CatalogueRow> Rows(int count) {
  std::vector<CatalogueRow> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(Row("author" + std::to_string(i), "title" + std::to_string(i), std::to_string(100 + i)));
  }
  return rows;
}

class TextDBase : public ::testing::Test {
 protected:
  // Every call uses the same file name, so a test that needs two catalogues at once has to name
  // the second one itself.
  std::string write(const std::vector<CatalogueRow>& rows, const CatalogueFileOptions& options = {}) {
    return m_dir.write("textsr.dbf", WriteCatalogue(rows, options));
  }

  // Declared before the reader and so destroyed after it: the reader is gone before its folder is.
  TempDir m_dir;
  Text_DBase m_reader;
};

TEST_F(TextDBase, CountsWholeRecordsFromTheFileLengthNotTheHeader) {
  struct Case {
    const char* name;
    std::uint32_t headerCount;
    bool endOfFileByte;
  };
  // All three files hold three records. The header's count is once too high, once zero and once
  // too low, so a reader that believed it would fail in each case.
  const Case cases[] = {{"header says 99", 99, true}, {"header says 0", 0, true}, {"no end byte", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueFileOptions options;
    options.headerRecordCount = c.headerCount;
    options.endOfFileByte = c.endOfFileByte;
    const std::string path = write(Rows(3), options);
    // Checks the writer first: 257 + 3 * 105 = 572 bytes, or 573 with the end byte. That one byte
    // more must not count as a record.
    ASSERT_EQ(std::filesystem::file_size(path), kHeaderLength + 3u * kRecordLength + (c.endOfFileByte ? 1 : 0));
    Text_DBase reader;
    EXPECT_EQ(reader.open(path.c_str()), 3);
    EXPECT_EQ(reader.entries(), 3);
    // The last record is whole even when the end byte (the next record's flag position) is absent.
    const CatalogueRecord* last = reader.get(2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->author, "author2");
    EXPECT_EQ(last->size, 102);
    EXPECT_EQ(last->isNew, 0);
  }
}

TEST_F(TextDBase, ReadsEveryFieldIntoItsMember) {
  CatalogueRow row;
  row.author = "Author";
  row.title = "A title";
  row.genre = "genre";
  row.size = "4096";
  row.fileName = "FILE0001";
  row.disc = "2";
  row.isNew = "1";
  // The row under test comes second, so its fields are found only if the reader skips the header
  // and one whole record.
  ASSERT_EQ(m_reader.open(write({Row("x"), row}).c_str()), 2);
  const CatalogueRecord* record = m_reader.get(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->author, "Author");
  EXPECT_EQ(record->title, "A title");
  EXPECT_EQ(record->genre, "genre");
  EXPECT_EQ(record->size, 4096);
  EXPECT_EQ(record->fileName, "FILE0001");
  EXPECT_EQ(record->disc, 2);
  EXPECT_EQ(record->isNew, 1);
}

TEST_F(TextDBase, ReadsADeletedRecordLikeAnyOther) {
  std::vector<CatalogueRow> rows = Rows(3);
  // An asterisk in the flag byte is the dBase mark of a deleted record. The record still counts
  // and keeps its index, otherwise index 1 would give author2.
  rows[1].deletionFlag = '*';
  ASSERT_EQ(m_reader.open(write(rows).c_str()), 3);
  const CatalogueRecord* record = m_reader.get(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->author, "author1");
  EXPECT_EQ(record->title, "title1");
  EXPECT_EQ(record->size, 101);
}

TEST_F(TextDBase, TrimsCharacterFieldsButKeepsTheirFirstTwoBytes) {
  struct Case {
    std::string field;
    std::string expected;
  };
  // As wide as the title field, so there is no blank left to trim.
  const std::string fullTitle(55, 'x');
  const Case cases[] = {
      {"word", "word"},                     // word + blanks
      {"two words", "two words"},           // inner blanks stay
      {"w", "w "},                          // one character + blanks: the character and one blank
      {"", "  "},                           // all blank: two blanks
      {" w", " w"},                         // a leading blank stays
      {fullTitle, fullTitle},               // full width: every byte
  };
  std::vector<CatalogueRow> rows;
  for (const Case& c : cases) {
    rows.push_back(Row("a", c.field));
  }
  ASSERT_EQ(m_reader.open(write(rows).c_str()), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("field '" + cases[i].field + "'");
    EXPECT_EQ(std::string(m_reader.get(static_cast<int>(i))->title), cases[i].expected);
  }
}

TEST_F(TextDBase, ConvertsNumericFieldsLikeAtol) {
  struct Case {
    std::string field;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"735", 735},        // right-aligned: blanks, then digits
      {"", 0},             // all blanks
      {"12.5", 12},        // stops at the first other character
      {"-3", -3},          // sign
      {"+42", 42},         //
      {"\t 7", 7},         // any leading white space
      {"12 34", 12},       // an inner blank ends the number
      {"abc", 0},          // no digits
      {"99999999", 99999999},  // the full width
  };
  std::vector<CatalogueRow> rows;
  for (const Case& c : cases) {
    rows.push_back(Row("a", "t", c.field));
  }
  ASSERT_EQ(m_reader.open(write(rows).c_str()), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("field '" + cases[i].field + "'");
    EXPECT_EQ(m_reader.get(static_cast<int>(i))->size, cases[i].expected);
  }
}

TEST_F(TextDBase, ANumericFieldDoesNotRunIntoTheNextField) {
  // Size (8 digits) is followed by the file name: digits there must not join the number.
  CatalogueRow row = Row("a", "t", "12345678");
  row.fileName = "99999999";
  row.disc = "12";
  row.isNew = "7";
  ASSERT_EQ(m_reader.open(write({row}).c_str()), 1);
  const CatalogueRecord* record = m_reader.get(0);
  EXPECT_EQ(record->size, 12345678);
  EXPECT_EQ(record->disc, 12);
  EXPECT_EQ(record->isNew, 7);
}

TEST_F(TextDBase, RecordsReadInAnyOrderGiveTheirOwnFields) {
  const std::string path = write(Rows(5));
  ASSERT_EQ(m_reader.open(path.c_str()), 5);
  // Goes forwards and backwards, asks for 1 twice in a row and comes back to 0, so both a repeated
  // read and a return to an earlier record are covered.
  for (const int i : {3, 0, 4, 1, 1, 2, 0}) {
    SCOPED_TRACE(i);
    const CatalogueRecord* record = m_reader.get(i);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->author, "author" + std::to_string(i));
    EXPECT_EQ(record->title, "title" + std::to_string(i));
    EXPECT_EQ(record->size, 100 + i);
  }
}

TEST_F(TextDBase, ReleaseDropsEveryRecordAndTheCount) {
  ASSERT_EQ(m_reader.open(write(Rows(4)).c_str()), 4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(m_reader.get(i), nullptr);
  }
  // All four records have been decoded by now, so this drops records already made as well as the
  // count.
  m_reader.release();
  EXPECT_EQ(m_reader.entries(), 0);
  EXPECT_EQ(m_reader.get(0), nullptr);  // 0 is now the end index
  m_reader.release();                   // twice: nothing more happens
  EXPECT_EQ(m_reader.entries(), 0);
}

TEST_F(TextDBase, TheEndIndexGivesNoRecord) {
  ASSERT_EQ(m_reader.open(write(Rows(3)).c_str()), 3);
  // An index equal to the count is a legal question with the answer nullptr, and so is -1. Only an
  // index above the count ends the process, as the next test shows.
  EXPECT_EQ(m_reader.get(3), nullptr);
  EXPECT_EQ(m_reader.get(-1), nullptr);
  EXPECT_EQ(m_reader.get(2)->author, "author2");
}

TEST_F(TextDBase, AnIndexAboveTheEndEndsTheProcess) {
  // In this style the child process runs the test again from its start, so it writes and opens a
  // catalogue of its own before it reaches the statement below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(m_reader.open(write(Rows(3)).c_str()), 3);
  // The message goes to standard output; the death test reads standard error.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        m_reader.get(4);
      },
      ::testing::ExitedWithCode(1), "(^|\n)Text_DBase::get\\(\\), i > entries\n$");
}

TEST_F(TextDBase, AHeaderThatNoRecordCanBeReadWithGivesNoRecords) {
  struct Case {
    const char* name;
    // An empty optional leaves the length that the writer would put there, so each case spoils one
    // of the two values.
    std::optional<std::int16_t> headerLength;
    std::optional<std::int16_t> recordLength;
  };
  // The record lengths 104 and 513 lie one outside the accepted range: 105 bytes are needed for
  // the fields, and 512 is the widest record, which a later test accepts.
  const Case cases[] = {
      {"record length 104", {}, 104},  {"record length 513", {}, 513},
      {"record length 0", {}, 0},      {"record length negative", {}, -105},
      {"header length 11", 11, {}},    {"header length negative", -257, {}},
      {"header length beyond the end", 30000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueFileOptions options;
    options.headerLength = c.headerLength;
    options.recordLength = c.recordLength;
    const std::string path = write(Rows(3), options);
    Text_DBase reader;
    EXPECT_EQ(reader.open(path.c_str()), 0);
    EXPECT_EQ(reader.entries(), 0);
    EXPECT_EQ(reader.get(0), nullptr);
    // Releasing a reader that found no records must be harmless too.
    reader.release();
  }
}

TEST_F(TextDBase, AFileWithoutAWholeHeaderOrRecordGivesNoRecords) {
  const std::vector<unsigned char> header = WriteCatalogue({});
  struct Case {
    const char* name;
    std::size_t length;
  };
  const Case cases[] = {{"empty", 0}, {"11 bytes", 11}, {"header only", header.size()},
                        {"header and a partial record", header.size() + 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a complete catalogue of one record and cuts it, so the bytes that remain are
    // valid and only the length is at fault.
    std::vector<unsigned char> bytes = WriteCatalogue(Rows(1));
    bytes.resize(c.length);
    Text_DBase reader;
    EXPECT_EQ(reader.open(m_dir.write("short.dbf", bytes).c_str()), 0);
    EXPECT_EQ(reader.get(0), nullptr);
  }
}

TEST_F(TextDBase, AMissingFileGivesNoRecords) {
  EXPECT_EQ(m_reader.open(m_dir.file("absent.dbf").c_str()), 0);
  EXPECT_EQ(m_reader.get(0), nullptr);
}

TEST_F(TextDBase, AcceptsTheWidestRecordBuffer) {
  // Records of 512 bytes: the fields lie at the start of each.
  std::vector<CatalogueRow> rows = Rows(2);
  CatalogueFileOptions wide;
  wide.recordLength = 512;
  wide.endOfFileByte = false;
  // Only the header is wanted here, with 512 as its record length. The end byte is left out
  // because the records are appended directly behind it.
  std::vector<unsigned char> bytes = WriteCatalogue({}, wide);
  CatalogueFileOptions noEndByte;
  noEndByte.endOfFileByte = false;
  for (const CatalogueRow& row : rows) {
    // The writer makes a catalogue of its own for each row. Its header is dropped, its 105 record
    // bytes are kept, and 407 blanks fill the record up to 512.
    std::vector<unsigned char> one = WriteCatalogue({row}, noEndByte);
    bytes.insert(bytes.end(), one.begin() + kHeaderLength, one.end());
    bytes.resize(bytes.size() + 512 - kRecordLength, ' ');
  }
  ASSERT_EQ(m_reader.open(m_dir.write("wide.dbf", bytes).c_str()), 2);
  EXPECT_EQ(m_reader.get(1)->author, "author1");
  EXPECT_EQ(m_reader.get(1)->size, 101);
}

TEST_F(TextDBase, AFileCutShortAfterOpeningDecodesOnlyTheBytesStillThere) {
  // Enough records that the cut lies beyond the first block the reader has taken in.
  const int count = static_cast<int>(2 * BlockFileReader::kBlockSize / kRecordLength);
  const std::string path = write(Rows(count));
  ASSERT_EQ(m_reader.open(path.c_str()), count);
  // Ten records before the end, so that whole records lie past the cut as well as the one it goes
  // through.
  const int cutRecord = count - 10;
  // Keep the flag, the author (20) and 5 bytes of the title of the cut record.
  std::filesystem::resize_file(path, kHeaderLength + std::uintmax_t{kRecordLength} * cutRecord + 1 + 20 + 5);

  // The count was fixed at opening, so the record still exists. Its author is whole, its title
  // keeps the five bytes "title" without the number, and the fields after it have no bytes left
  // and read as empty or 0.
  const CatalogueRecord* cut = m_reader.get(cutRecord);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->author, ("author" + std::to_string(cutRecord)).c_str());
  EXPECT_EQ(cut->title, ("title" + std::to_string(cutRecord)).substr(0, 5).c_str());
  EXPECT_EQ(cut->genre, "");
  EXPECT_EQ(cut->size, 0);
  EXPECT_EQ(cut->fileName, "");

  // This record lies wholly past the cut. It is still a record and not nullptr, but with every
  // field empty or 0.
  const CatalogueRecord* gone = m_reader.get(count - 1);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->author, "");
  EXPECT_EQ(gone->title, "");
  EXPECT_EQ(gone->size, 0);
  EXPECT_EQ(gone->disc, 0);
}

// A catalogue that lies inside a larger file (as in a disc image), between bytes that are no
// part of it: the window reads it and nothing beyond it.
TEST(FileWindow, ACatalogueInsideAFileIsReadWithinItsWindow) {
  TempDir dir;
  const std::vector<unsigned char> catalogue = WriteCatalogue(Rows(5));
  const std::string before(6144, 'B');
  // What follows looks like more records, which the window must not count.
  const std::vector<unsigned char> more = WriteCatalogue(Rows(40));
  // The header of the second catalogue is left out, so its 40 records follow the first five.
  // Without an end to the window the reader counts 45 whole records; an end byte is too short to
  // add another.
  std::string bytes = before + std::string(catalogue.begin(), catalogue.end()) +
                      std::string(more.begin() + 257, more.end());
  const std::string path = dir.write("image.iso", bytes);
  const auto start = static_cast<std::int64_t>(before.size());
  const auto length = static_cast<std::int64_t>(catalogue.size());

  Text_DBase reader;
  EXPECT_EQ(reader.open(path.c_str(), FileWindow{start, length}), 5);
  ASSERT_NE(reader.get(4), nullptr);
  EXPECT_EQ(reader.get(4)->author, "author4");
  EXPECT_EQ(reader.get(5), nullptr);
  // The whole file from the same start counts the records after it too.
  EXPECT_EQ(reader.open(path.c_str(), FileWindow{start, -1}), 45);

  // The same window without the decoding. Offsets count from the window's start, so offset 0 gives
  // the catalogue's first bytes and not the 'B' filling, and a read across the window's end is cut
  // there although the file goes on.
  BlockFileReader file;
  ASSERT_TRUE(file.open(path.c_str(), FileWindow{start, length}));
  EXPECT_EQ(file.size(), length);
  EXPECT_EQ(file.read(0, 4), std::string_view(reinterpret_cast<const char*>(catalogue.data()), 4));
  EXPECT_EQ(file.read(length - 2, 100).size(), 2u);
  EXPECT_TRUE(file.read(length, 10).empty());
  // A window beyond the file holds nothing; one cut inside the header is no catalogue.
  ASSERT_TRUE(file.open(path.c_str(), FileWindow{static_cast<std::int64_t>(bytes.size()) + 10, 100}));
  EXPECT_EQ(file.size(), 0);
  EXPECT_EQ(reader.open(path.c_str(), FileWindow{start, 100}), 0);
}

}  // namespace
