/*
 * Checks loading the book catalogue from a dBASE file into a BookTable. Each test writes a file
 * with chosen rows and header values, loads it, and compares the table, the events a listener
 * received and the message boxes shown. A table is filled once: a failed or cancelled load leaves
 * it empty and open to another try, while a load into a filled table is turned down without
 * touching it.
 */
#include "catalogue/book_table.h"

#include "platform/cancel_signal.h"
#include "support/dbase_writer.h"
#include "support/fifo_guard.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Remembers what the load reported, in order, with what the table held at that moment.
class RecordingLoadListener final : public CatalogueLoadListener {
 public:
  explicit RecordingLoadListener(const BookTable& table) : m_table(table) {}

  void onOpenFailed() override { events.push_back("failed"); }
  void onRecordCount(std::int32_t count) override {
    // Noting the table's own count as well shows that it already holds the records when the number
    // is announced.
    events.push_back("count " + std::to_string(count) + " table " + std::to_string(m_table.count()));
  }
  void onRecord(const BookRecord& record) override {
    events.push_back("record " + std::to_string(record.recordIndex) + " " + std::string(record.author()));
    // The listener is handed the table's own record, not a copy, so its address has to match.
    EXPECT_EQ(&record, &m_table[record.recordIndex]);
  }

  std::vector<std::string> events;

 private:
  const BookTable& m_table;
};

// Author, size and file name carry the row number, so a record in the wrong place can be told by
// its contents.
std::vector<CatalogueRow> Rows(int count) {
  std::vector<CatalogueRow> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(MakeCatalogueRow("author" + std::to_string(i), "title", "проза", 1000 + i,
                                    "FILE" + std::to_string(i), 1, 0));
  }
  return rows;
}

class BookTableLoad : public ::testing::Test {
 protected:
  // Always writes to the same name, so a second call in a test replaces the first file.
  std::string write(const std::vector<CatalogueRow>& rows, const CatalogueFileOptions& options = {}) {
    return m_dir.write("textsr.dbf", WriteCatalogue(rows, options));
  }
  bool load(const std::string& path) { return m_table.load(path.c_str(), m_messages, m_listener); }

  TempDir m_dir;
  BookTable m_table;
  RecordingMessageBox m_messages;
  // Declared after m_table, to which it is bound; members are built in the order of declaration.
  RecordingLoadListener m_listener{m_table};
};

TEST_F(BookTableLoad, ReportsTheCountThenEveryRecordInOrder) {
  ASSERT_TRUE(load(write(Rows(7))));
  const std::vector<std::string> expected = {
      "count 7 table 7",     "record 0 author0", "record 1 author1", "record 2 author2",
      "record 3 author3",    "record 4 author4", "record 5 author5", "record 6 author6"};
  EXPECT_EQ(m_listener.events, expected);
  ASSERT_EQ(m_table.count(), 7);
  for (std::int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(m_table[i].recordIndex, i);
    EXPECT_EQ(m_table[i].fileName(), "FILE" + std::to_string(i));
  }
  EXPECT_TRUE(m_messages.boxes().empty());
}

TEST_F(BookTableLoad, CountsWholeRecordsNotTheHeaderCount) {
  CatalogueFileOptions options;
  // The header claims 250 records while the file holds three, and the file's real contents must
  // win.
  options.headerRecordCount = 250;
  ASSERT_TRUE(load(write(Rows(3), options)));
  EXPECT_EQ(m_table.count(), 3);
  EXPECT_EQ(m_listener.events.front(), "count 3 table 3");
}

TEST_F(BookTableLoad, MakesTheDisplayTextsOfTheNumbers) {
  struct Case {
    // The raw field texts as written to the file, so that blank and negative numbers can be tried.
    std::string size, disc, isNew;
    std::int32_t expectedSize;
    std::string expectedSizeText;
    std::int32_t expectedDisc;
    std::string expectedDiscText;
    std::string expectedNewText;
  };
  const std::string numero = "\xB9";
  const std::string yes = "\xC4\xE0";
  const Case cases[] = {
      {"735", "1", "0", 735, "735", 1, numero + "1", ""},
      {"", "0", "1", 0, "0", 0, numero + "0", yes},  // a blank size gives 0
      {"-3", "12", "2", -3, "-3", 12, numero + "12", yes},
      {"99999999", "2", "", 99999999, "99999999", 2, numero + "2", ""},
  };
  std::vector<CatalogueRow> rows;
  for (const Case& c : cases) {
    CatalogueRow row = Rows(1).front();
    row.size = c.size;
    row.disc = c.disc;
    row.isNew = c.isNew;
    rows.push_back(row);
  }
  ASSERT_TRUE(load(write(rows)));
  ASSERT_EQ(m_table.count(), static_cast<std::int32_t>(std::size(cases)));
  for (std::int32_t i = 0; i < m_table.count(); ++i) {
    const Case& c = cases[i];
    const BookRecord& book = m_table[i];
    SCOPED_TRACE("size '" + c.size + "' disc '" + c.disc + "' new '" + c.isNew + "'");
    EXPECT_EQ(book.size, c.expectedSize);
    EXPECT_EQ(book.sizeText(), c.expectedSizeText);
    EXPECT_EQ(book.disc, c.expectedDisc);
    EXPECT_EQ(book.discText(), c.expectedDiscText);
    // A blank field reads as 0; std::stoi would throw on an empty string, hence the replacement.
    EXPECT_EQ(book.isNew, std::stoi(c.isNew.empty() ? "0" : c.isNew));
    EXPECT_EQ(book.newText(), c.expectedNewText);
  }
}

TEST_F(BookTableLoad, ConvertsTheDosTextsToTheProgramsCodePage) {
  // "Война и мир", "Толстой Л.Н.", "классика", in code page 1251.
  const std::string title = "\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0";
  const std::string author = "\xD2\xEE\xEB\xF1\xF2\xEE\xE9 \xCB.\xCD.";
  const std::string genre = "\xEA\xEB\xE0\xF1\xF1\xE8\xEA\xE0";
  const CatalogueRow row = MakeCatalogueRow("Толстой Л.Н.", "Война и мир", "классика", 5, "VOINA", 2, 0);
  // If the row still held UTF-8, the comparisons below would say nothing about the conversion.
  ASSERT_NE(row.title, "Война и мир");  // the file holds the DOS bytes, not UTF-8
  ASSERT_TRUE(load(write({row})));
  const BookRecord& book = m_table[0];
  EXPECT_EQ(book.title(), title);
  EXPECT_EQ(book.author(), author);
  EXPECT_EQ(book.genre(), genre);
  EXPECT_EQ(book.fileName(), "VOINA");
  // Zero-terminated as well, for the parts that build paths and messages with them.
  EXPECT_EQ(book.title().data()[book.title().size()], '\0');
}

TEST_F(BookTableLoad, KeepsTheTrimmingOfTheReader) {
  CatalogueRow row = Rows(1).front();
  row.genre = "";
  row.fileName = "A";
  ASSERT_TRUE(load(write({row})));
  // Trimming stops at two characters: an empty field comes back as two spaces and "A" as "A" with
  // one.
  EXPECT_EQ(m_table[0].genre(), "  ");
  EXPECT_EQ(m_table[0].fileName(), "A ");
}

TEST_F(BookTableLoad, AFileThatCannotBeReadShowsTheErrorAndLeavesTheTableEmpty) {
  struct Case {
    const char* name;
    bool write;
    // Set only for the case whose header claims to be longer than the file that follows it.
    std::optional<std::int16_t> headerLength;
  };
  const Case cases[] = {
      {"missing", false, {}},
      {"no whole record", true, {}},
      {"header beyond the end", true, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new table for each case, so that no case depends on what an earlier one left behind.
    BookTable table;
    RecordingMessageBox messages;
    RecordingLoadListener listener(table);
    CatalogueFileOptions options;
    options.headerLength = c.headerLength;
    // Three ways to fail: no file at all, a file with no rows, and two rows behind a header of
    // impossible length.
    const std::string path = c.write ? write(c.headerLength ? Rows(2) : Rows(0), options)
                                     : m_dir.file("absent.dbf");
    EXPECT_FALSE(table.load(path.c_str(), messages, listener));
    ASSERT_EQ(messages.boxes().size(), 1u);
    // The folder that was looked in follows, so that the reader knows where to put the file.
    EXPECT_EQ(messages.boxes()[0].text, "Can't open textsr.dbf (" + m_dir.path().string() + ")");
    EXPECT_EQ(messages.boxes()[0].caption, "Error");
    EXPECT_EQ(messages.boxes()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.boxes()[0].owner, MessageOwner::Window);
    EXPECT_EQ(listener.events, std::vector<std::string>{"failed"});
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.find(0), nullptr);
  }
}

TEST_F(BookTableLoad, AFifoADeviceOrAFolderInTheCataloguesPlaceIsAFileThatCannotBeOpened) {
  const auto special = MakeNotRegularFiles(m_dir.file("fifo.dbf"), m_dir.file("folder.dbf"));
  ASSERT_TRUE(special.has_value());
  for (const std::string& path : special->paths) {
    SCOPED_TRACE(path);
    BookTable table;
    RecordingMessageBox messages;
    RecordingLoadListener listener(table);
    // Starts as true, so the false expected below has to come from load itself.
    bool loaded = true;
    // Opening a FIFO for reading normally waits for a writer, so a load that simply opened the
    // path would hang; the guard turns that into a failed check.
    EXPECT_TRUE(FinishesWithoutWaitingOnFifos([&] { loaded = table.load(path.c_str(), messages, listener); }, {special->fifo}));
    EXPECT_FALSE(loaded);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text,
              "Can't open textsr.dbf (" + std::filesystem::path(path).parent_path().string() + ")");
    EXPECT_EQ(table.count(), 0);
  }
}

TEST_F(BookTableLoad, ASecondLoadLeavesTheLoadedTableAsItIs) {
  ASSERT_TRUE(load(write(Rows(2))));
  // The address and the view are kept to show that neither the records nor their texts are moved
  // by the second call.
  const BookRecord* first = &m_table[1];
  const std::string_view author = m_table[1].author();
  m_listener.events.clear();

  // The five new rows are a readable catalogue, so the refusal comes from the table being filled
  // already. It is silent, unlike a file that cannot be opened: no event and no box.
  EXPECT_FALSE(load(write(Rows(5))));
  EXPECT_EQ(m_table.count(), 2);
  EXPECT_EQ(&m_table[1], first);
  EXPECT_EQ(m_table[1].author(), "author1");
  EXPECT_EQ(m_table[1].author().data(), author.data());
  EXPECT_TRUE(m_listener.events.empty());
  EXPECT_TRUE(m_messages.boxes().empty());
}

TEST_F(BookTableLoad, ALoadAfterAFailedOneFillsTheTable) {
  EXPECT_FALSE(load(m_dir.file("absent.dbf")));
  EXPECT_TRUE(load(write(Rows(2))));
  EXPECT_EQ(m_table.count(), 2);
}

TEST_F(BookTableLoad, FindChecksTheIndex) {
  ASSERT_TRUE(load(write(Rows(3))));
  EXPECT_EQ(m_table.find(-1), nullptr);
  // With three records the valid indexes are 0 to 2, so -1 and 3 are the nearest wrong ones on
  // either side.
  EXPECT_EQ(m_table.find(3), nullptr);
  ASSERT_NE(m_table.find(2), nullptr);
  EXPECT_EQ(m_table.find(2)->recordIndex, 2);
}

// Requests the cancel once the given record has been reported, as the reader's Cancel would
// come while the load runs.
class CancellingListener final : public CatalogueLoadListener {
 public:
  CancellingListener(CancelSignal& cancel, std::int32_t at) : m_cancel(cancel), m_at(at) {}
  void onRecord(const BookRecord& record) override {
    // Counted before the cancel is requested, so the record that triggers it is included.
    ++reported;
    if (record.recordIndex == m_at) {
      m_cancel.request();
    }
  }
  std::int32_t reported = 0;

 private:
  CancelSignal& m_cancel;
  std::int32_t m_at;
};

TEST_F(BookTableLoad, ACancelDropsWhatWasReadAndLeavesTheTableAsItWas) {
  // Enough rows for a load that stops early to be clearly told from one that ran to the end.
  const std::string path = write(Rows(20000));
  // Before the start, at the first record, midway, and at the last one, where a cancel comes too
  // late to matter.
  for (const std::int32_t at : {-1, 0, 9000, 19999}) {
    SCOPED_TRACE(at);
    CancelSignal cancel;
    if (at < 0) {
      cancel.request();  // before the load began
    }
    CancellingListener listener(cancel, at);
    BookTable table;
    // Only the load that had already reported its last record may succeed.
    EXPECT_EQ(table.load(path.c_str(), m_messages, listener, &cancel), at == 19999);
    if (at == 19999) {
      // Seen only after the last record: the load had ended, and holds.
      EXPECT_EQ(table.count(), 20000);
      continue;
    }
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_LT(listener.reported, 20000) << "the load stopped soon after the cancel";
    // Indexes start at 0, so a cancel at 9000 comes after 9001 reports. A few more may follow
    // before the load notices, which is why only the bounds are checked.
    EXPECT_GE(listener.reported, at + 1);
    // Nothing of the cancelled load stands in the way of the next.
    CatalogueLoadListener quiet;
    ASSERT_TRUE(table.load(path.c_str(), m_messages, quiet));
    EXPECT_EQ(table.count(), 20000);
    EXPECT_EQ(table[19999].author(), "author19999");
  }
  // Being cancelled is the reader's own wish, not an error, so no box is shown for it.
  EXPECT_TRUE(m_messages.boxes().empty());
}

}  // namespace
