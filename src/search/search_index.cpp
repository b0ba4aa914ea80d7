/*
 * Keeps one SQLite file with an FTS5 table of stems, a row for each book and the word endings
 * beside them, and answers queries from it. A lock file decides at construction whether this
 * object may write; openFile then builds the Connection that the other methods share. Writes go
 * between begin and commit, and an error passes through fail, which rolls back and rereads
 * counters and endings. Queries gather raw counts in figures or formFigures, and RankTogether
 * turns them into scores. A book indexed again gets a new docid, and the join with books leaves
 * its old row out of the results.
 */
#include "search/search_index.h"

#include "search/form_query.h"
#include "search/form_record.h"
#include "search/fts5_glue.h"
#include "search/query_text.h"
#include "search/token_stream.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kApplicationId = 0x50475331;  // "PGS1"
// 2 to 4: stems alone in FTS5, the endings of each book's words beside them (3, 4: a byte a word).
constexpr int kLayoutVersion = 4;
// openFile's answer for an index of ours in an earlier layout.
constexpr int kOutdatedLayout = 0x10000;
// Beside the file: a damage was met while it was open, and the next writer rebuilds it.
constexpr const char* kRebuildSuffix = ".rebuild";

// books.docid is the rowid of the book in the full-text table and its key in forms. It is NULL for
// a book recorded as failed, and UNIQUE lets many rows be NULL. The endings are numbered from 0 in
// the order they were first met, and state holds the counters that Connection copies into memory.
const char* const kSchema =
    "CREATE TABLE books(record INTEGER PRIMARY KEY, archive TEXT NOT NULL, size INTEGER NOT NULL,"
    " time INTEGER NOT NULL, docid INTEGER UNIQUE, page TEXT NOT NULL DEFAULT '',"
    " read TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE state(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE endings(id INTEGER PRIMARY KEY, ending BLOB NOT NULL);"
    "CREATE TABLE forms(docid INTEGER PRIMARY KEY, record BLOB NOT NULL);"
    "INSERT INTO state VALUES('next_docid', 1), ('stale', 0);";

// Owns one prepared statement. An error of the prepare is kept, and step gives it back in place of
// running, so a caller that binds and steps learns of bad SQL from the same status it tests
// anyway.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { m_status = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
  ~Statement() { sqlite3_finalize(m_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepared() const { return m_status; }
  sqlite3_stmt* get() const { return m_statement; }
  Statement& bind(int i, std::int64_t value) {
    sqlite3_bind_int64(m_statement, i, value);
    return *this;
  }
  Statement& bind(int i, std::string_view text) {
    // SQLite takes its own copy here, so the text may be a temporary that is gone before the step.
    sqlite3_bind_text(m_statement, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindBlob(int i, std::string_view bytes) {
    // No copy is made: the bytes must stay unchanged until the bindings are cleared. The callers
    // here bind strings that outlive the run call on the same line.
    sqlite3_bind_blob(m_statement, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    return *this;
  }
  int step() { return m_status == SQLITE_OK ? sqlite3_step(m_statement) : m_status; }
  // Runs it to the end and makes it ready for the next binding.
  int run() {
    // Success comes back as SQLITE_DONE, also when the statement gave a row, so callers compare
    // with that and not with SQLITE_OK. Clearing the bindings makes a parameter left unbound next
    // time NULL instead of the last run's value; store relies on this for a book without a docid.
    int status = step();
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return status == SQLITE_ROW ? SQLITE_DONE : status;
  }

 private:
  sqlite3_stmt* m_statement = nullptr;
  int m_status = SQLITE_OK;
};

// With extended codes on, the low byte still holds the primary code: SQLITE_CORRUPT_VTAB is 267,
// and 267 & 0xFF is 11, SQLITE_CORRUPT. The low byte of kOutdatedLayout is 0, so an old layout
// does not count as damage.
bool Damage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Reads the first column of the first row. A query that gives no row is answered with
// SQLITE_CORRUPT, as when the state table has lost a key. On failure the value is 0, which can
// also be a true answer, so the status has to be tested before the value is used.
std::int64_t SingleInteger(sqlite3* db, const char* sql, int* status) {
  Statement statement(db, sql);
  const int stepped = statement.step();
  if (stepped != SQLITE_ROW) {
    *status = stepped == SQLITE_DONE ? SQLITE_CORRUPT : stepped;
    return 0;
  }
  *status = SQLITE_OK;
  return sqlite3_column_int64(statement.get(), 0);
}

// A matching book's row: its record in column 0, and in `column` its token count followed by a
// hit count for each of `phrases`. False when that blob is not of that size.
bool TakeBookFigures(sqlite3_stmt* row, int column, std::size_t phrases, QueryFigures& figures) {
  const auto* blob = static_cast<const std::int32_t*>(sqlite3_column_blob(row, column));
  const auto count = static_cast<std::size_t>(sqlite3_column_bytes(row, column)) / sizeof(std::int32_t);
  // For two phrases the blob must be 12 bytes: the length and two hit counts. The test comes
  // before anything is appended, so records, lengths and hits stay in step, with `phrases` hits to
  // each record.
  if (blob == nullptr || count != phrases + 1) {
    return false;
  }
  figures.records.push_back(sqlite3_column_int(row, 0));
  figures.lengths.push_back(blob[0]);
  figures.hits.insert(figures.hits.end(), blob + 1, blob + count);
  return true;
}

}  // namespace

// An open database and what lives and dies with it. During a transaction nextDocid, stale and
// endings run ahead of what is committed; commit writes the two counters, and fail reads all three
// again from the file.
struct SearchIndex::Connection {
  TokenizerContext context;  // outlives the connection's tokenizers
  sqlite3* db = nullptr;
  std::int64_t nextDocid = 1;
  std::int64_t stale = 0;
  std::unique_ptr<Statement> insertText;
  std::unique_ptr<Statement> insertBook;
  std::unique_ptr<Statement> findDocid;
  std::unique_ptr<Statement> insertForms;
  std::unique_ptr<Statement> insertEnding;
  std::unique_ptr<Statement> dropForms;
  // The file's endings as far as this connection read them; the writer's are all of them.
  std::mutex endingsMutex;
  EndingDictionary endings;
  FormRecordWriter records;
  std::vector<EndingId> ids;  // the book being written
  // For a book given as its text: its tokens, by a tokenizer whose stems the next books reuse.
  std::unique_ptr<RussianTokenizer> tokenizer;
  TokenStream made;

  // The statements are finalized before the close: with one still alive, sqlite3_close_v2 would
  // leave the connection, and its hold on the file, in place until the last of them went.
  ~Connection() {
    insertText.reset();
    insertBook.reset();
    findDocid.reset();
    insertForms.reset();
    insertEnding.reset();
    dropForms.reset();
    sqlite3_close_v2(db);
  }
};

SearchIndex::SearchIndex(std::string path) : SearchIndex(std::move(path), Options{}) {}

SearchIndex::SearchIndex(std::string path, Options options)
    : m_path(std::move(path)), m_options(std::move(options)) {
  static const bool configured = [] {
    // SQLite counts every allocation under one mutex unless told not to: the writer allocates for
    // each token it adds. Refused, harmlessly, when something in the process used SQLite first.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  std::error_code ignored;
  const std::filesystem::path file(m_path);
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ignored);
  }
  // The lock lies on a file of its own, so it can be taken before the index exists and stays valid
  // while discard or setAside removes or renames the index.
  m_lockFd = m_options.write ? ::open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644) : -1;
  // LOCK_NB makes a second copy of the program a reader at once instead of having it wait for the
  // first to end.
  if (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(m_lockFd);
    m_lockFd = -1;
  }
  // Asked before openFile(true), which would create the file and make a new index look like an old
  // one.
  const bool existed = std::filesystem::exists(file, ignored);
  if (!isWriter()) {
    // The copy that holds the lock makes, mends and fills the file; this one only reads it.
    m_opening = existed && openFile(false) == SQLITE_OK ? Opening::Opened : Opening::Failed;
    if (m_opening == Opening::Failed) {
      m_message = "Индекс для поиска строит другая копия программы";
    }
    return;
  }
  // A damage met while the file was in use was marked for this start.
  const bool marked = std::filesystem::exists(m_path + kRebuildSuffix, ignored);
  // A marked file is treated as corrupt without being opened, since the damage may lie where the
  // checks of openFile do not look, as in a blob of the wrong size met by a query.
  int status = marked ? SQLITE_CORRUPT : openFile(true);
  if (status == SQLITE_OK) {
    m_opening = existed ? Opening::Opened : Opening::Created;
    return;
  }
  if (status == kOutdatedLayout) {
    // An index of an earlier version of the program: nothing to keep, nothing to report.
    discard();
    status = openFile(true);
    m_opening = status == SQLITE_OK ? Opening::RebuiltOutdated : Opening::Failed;
  } else if (Damage(status)) {
    setAside();
    status = openFile(true);
    m_opening = status == SQLITE_OK ? Opening::RebuiltDamaged : Opening::Failed;
    if (status == SQLITE_OK) {
      m_message = "Индекс для поиска был повреждён и строится заново; старый файл отложен: " +
                  m_path + ".damaged";
    }
  } else {
    // A full disk or a refused read is no damage: the file stays for a start that can open it.
    m_opening = Opening::Failed;
  }
  // The mark is removed after the marked file has been put aside. If the program ends between the
  // two steps, the mark is still there for the next start.
  std::filesystem::remove(m_path + kRebuildSuffix, ignored);
  if (m_opening == Opening::Failed) {
    m_message = (status & 0xFF) == SQLITE_FULL
                    ? "Индекс для поиска не открывается: нет места на диске (" + m_path + ")"
                    : "Индекс для поиска не открывается: " + m_path;
  }
}

SearchIndex::~SearchIndex() {
  // Outside a transaction SQLite is in autocommit mode, so 0 here means a begin that no commit has
  // ended; its books are given up.
  if (m_db != nullptr && sqlite3_get_autocommit(m_db->db) == 0) {
    rollback();
  }
  // The connection closes while the lock is still held, so the next writer cannot start on a file
  // this one has open.
  m_db.reset();
  if (m_lockFd >= 0) {
    // Unlocked before the close: a child another thread spawns holds a copy of the descriptor
    // until its exec, and the lock would last as long for the next index opened in this process.
    ::flock(m_lockFd, LOCK_UN);
    ::close(m_lockFd);
  }
}

bool SearchIndex::usable() const { return m_db != nullptr; }

// Holding the lock is the whole test: the descriptor is set back to -1 when the lock was refused,
// and a reader does not open it.
bool SearchIndex::isWriter() const { return m_lockFd >= 0; }

// Builds the connection in a local and moves it to m_db after the last step has succeeded, so a
// non-null m_db has its tables, counters, statements and endings ready. The steps are chained by
// status: the first failure skips those after it and is returned, and the half-made connection is
// closed on the way out. With create false, no tables are made, the journal mode is left alone and
// the file is not checked.
int SearchIndex::openFile(bool create) {
  m_db.reset();
  auto connection = std::make_unique<Connection>();
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  int status = sqlite3_open_v2(m_path.c_str(), &connection->db, flags,
                               m_options.vfs.empty() ? nullptr : m_options.vfs.c_str());
  sqlite3* db = connection->db;
  if (status == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    // A lock held by another connection is waited for up to five seconds before the call gives up
    // as busy.
    sqlite3_busy_timeout(db, 5000);
    // A query reads long runs of a common word's hits: mapped, they are not copied page by page.
    sqlite3_exec(db, "PRAGMA mmap_size=4294967296", nullptr, nullptr, nullptr);
    status = RegisterSearchFunctions(db, &connection->context);
  }
  std::int64_t applicationId = 0;
  if (status == SQLITE_OK) {
    // SQLite gives 0 for a file where no id was set, which is how a new file is told from one
    // already made here.
    applicationId = SingleInteger(db, "PRAGMA application_id", &status);
  }
  if (status == SQLITE_OK && create && applicationId == 0) {
    // Incremental: the pages a merge of the segments frees go back to the file system. Only a
    // file not yet written takes it, so before the log is set.
    status = sqlite3_exec(db, "PRAGMA auto_vacuum=INCREMENTAL", nullptr, nullptr, nullptr);
  }
  if (status == SQLITE_OK && create) {
    Statement wal(db, "PRAGMA journal_mode=WAL");
    status = wal.step() == SQLITE_ROW && std::strcmp(reinterpret_cast<const char*>(
                                             sqlite3_column_text(wal.get(), 0)), "wal") == 0
                 ? SQLITE_OK
                 : SQLITE_CORRUPT;
  }
  // The check reads through the whole file, so the writer alone runs it, once at the opening.
  if (status == SQLITE_OK && create) {
    Statement check(db, "PRAGMA quick_check(1)");
    status = check.step() == SQLITE_ROW &&
                     std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)),
                                 "ok") == 0
                 ? SQLITE_OK
                 : SQLITE_CORRUPT;
  }
  if (status == SQLITE_OK && applicationId == 0 && create) {
    // A file without an id that already has tables is not a new one. It gets no schema, its id
    // stays 0, and the test below answers SQLITE_NOTADB, which the constructor treats as damage
    // and puts aside.
    const std::int64_t tables = SingleInteger(db, "SELECT count(*) FROM sqlite_schema", &status);
    if (status == SQLITE_OK && tables == 0) {
      // Tables, options and both header numbers go in with one transaction: after a crash the file
      // is either complete or still without tables and id, and the next start makes it anew. With
      // content='' FTS5 keeps the tokens but not the text, which is why a book indexed again takes
      // a new row.
      const std::string schema = std::string("BEGIN;") + kSchema +
                                 "CREATE VIRTUAL TABLE text USING fts5(body, content='', detail=full,"
                                 " tokenize='" + kTokenizerName +
                                 (m_options.exactForms ? " exact" : "") + "');" +
                                 // Fewer, larger segments: the writer flushes less often and
                                 // merges less.
                                 "INSERT INTO text(text, rank) VALUES('pgsz', 4000);"
                                 "INSERT INTO text(text, rank) VALUES('hashsize', 8388608);" +
                                 "PRAGMA application_id=" + std::to_string(kApplicationId) + ";" +
                                 "PRAGMA user_version=" + std::to_string(kLayoutVersion) + ";COMMIT;";
      status = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
      applicationId = kApplicationId;
    }
  }
  if (status == SQLITE_OK && applicationId != kApplicationId) {
    status = SQLITE_NOTADB;
  }
  // The status is tested again after the read. A failed read gives 0, which differs from
  // kLayoutVersion too, and without the second test a busy file would pass for an outdated one and
  // be discarded.
  if (status == SQLITE_OK && SingleInteger(db, "PRAGMA user_version", &status) != kLayoutVersion &&
      status == SQLITE_OK) {
    status = kOutdatedLayout;
  }
  // An index made before the books kept the code page chosen for them and the one they were read
  // in gets the columns: every book was read in the check's, which is not known.
  for (const char* column : {"page", "read"}) {
    const std::string has = std::string("SELECT count(*) FROM pragma_table_info('books') WHERE name='") + column + "'";
    if (status == SQLITE_OK && SingleInteger(db, has.c_str(), &status) == 0 && status == SQLITE_OK) {
      const std::string add = std::string("ALTER TABLE books ADD COLUMN ") + column + " TEXT NOT NULL DEFAULT ''";
      const int added = sqlite3_exec(db, add.c_str(), nullptr, nullptr, nullptr);
      // Another connection may have added it meanwhile; else the file could not be written (busy,
      // full), which leaves it alone.
      if (SingleInteger(db, has.c_str(), &status) == 0 && status == SQLITE_OK) {
        status = added != SQLITE_OK ? added : SQLITE_CORRUPT;
      }
    }
  }
  if (status == SQLITE_OK) {
    connection->nextDocid = SingleInteger(db, "SELECT value FROM state WHERE key='next_docid'", &status);
  }
  if (status == SQLITE_OK) {
    connection->stale = SingleInteger(db, "SELECT value FROM state WHERE key='stale'", &status);
  }
  if (status == SQLITE_OK) {
    connection->insertText = std::make_unique<Statement>(db, "INSERT INTO text(rowid, body) VALUES(?1, ?2)");
    connection->insertBook = std::make_unique<Statement>(
        db, "INSERT OR REPLACE INTO books(record, archive, size, time, docid, page, read)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    connection->findDocid = std::make_unique<Statement>(db, "SELECT docid FROM books WHERE record=?1");
    connection->insertForms = std::make_unique<Statement>(db, "INSERT OR REPLACE INTO forms(docid, record) VALUES(?1, ?2)");
    connection->insertEnding = std::make_unique<Statement>(db, "INSERT INTO endings(id, ending) VALUES(?1, ?2)");
    connection->dropForms = std::make_unique<Statement>(db, "DELETE FROM forms WHERE docid=?1");
    // A prepare that failed shows itself here, at the opening, and not at the first book written.
    // The first error is the one returned.
    for (const Statement* statement :
         {connection->insertText.get(), connection->insertBook.get(), connection->findDocid.get(),
          connection->insertForms.get(), connection->insertEnding.get(), connection->dropForms.get()}) {
      if (status == SQLITE_OK) {
        status = statement->prepared();
      }
    }
  }
  if (status == SQLITE_OK) {
    status = LoadEndings(*connection);
  }
  if (status != SQLITE_OK) {
    return status;
  }
  m_db = std::move(connection);
  return SQLITE_OK;
}

// Reads the endings this connection does not have yet. Since an ending's number is its place in
// the dictionary, the size is the first number missing: with three endings held it asks for id 3
// and on, and a first row with id 4 is a gap and answered as SQLITE_CORRUPT. A reader calls it
// before a query to follow a writer in another process. It takes endingsMutex itself, so the
// caller must not hold it.
int SearchIndex::LoadEndings(Connection& c) {
  std::lock_guard lock(c.endingsMutex);
  Statement more(c.db, "SELECT id, ending FROM endings WHERE id >= ?1 ORDER BY id");
  more.bind(1, static_cast<std::int64_t>(c.endings.size()));
  int status = SQLITE_OK;
  while ((status = more.step()) == SQLITE_ROW) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(more.get(), 1));
    // SQLite gives a null pointer for a blob of no bytes, and the empty ending is stored as one.
    const std::string_view ending(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(more.get(), 1)));
    bool added = false;
    // The numbers run from 0 without a gap: any other table is no dictionary of ours.
    if (sqlite3_column_int64(more.get(), 0) != static_cast<std::int64_t>(c.endings.size()) ||
        c.endings.add(ending, &added) == kNoEnding || !added) {
      return SQLITE_CORRUPT;
    }
  }
  return status == SQLITE_DONE ? SQLITE_OK : status;
}

void SearchIndex::discard() {
  m_db.reset();
  std::error_code ignored;
  // The log and the shared-memory file belong to this database file: left behind, they would meet
  // a new file of the same name that they do not describe.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(m_path + suffix, ignored);
  }
}

// The existence of the empty file is the whole message, and the constructor of the next writer
// acts on it. It is const because queries, which change nothing else, come here through
// failFigures.
void SearchIndex::markDamaged() const {
  std::error_code ignored;
  if (!std::filesystem::exists(m_path + kRebuildSuffix, ignored)) {
    std::ofstream(m_path + kRebuildSuffix);
  }
}

// Moves the database and its two side files to names with ".damaged", in place of an earlier set
// of that name.
void SearchIndex::setAside() {
  m_db.reset();
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string from = m_path + suffix;
    if (std::filesystem::exists(from, ignored)) {
      std::filesystem::rename(from, m_path + ".damaged" + suffix, ignored);
    }
  }
  // What could not be renamed is removed, so that the new index does not start on the old file.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(m_path + suffix, ignored);
  }
}

// A book is due when it has no row, or when its archive, size, time or chosen code page differs
// from the row's. A failed book has a row too, so it is not tried again until one of these
// changes. Without a database the whole list is due.
std::vector<IndexedBook> SearchIndex::booksToIndex(const std::vector<IndexedBook>& books) const {
  if (m_db == nullptr) {
    return books;
  }
  struct Kept {
    std::string archive;
    std::int64_t size;
    std::int64_t time;
    std::string page;
  };
  std::unordered_map<std::int32_t, Kept> kept;
  Statement all(m_db->db, "SELECT record, archive, size, time, page FROM books");
  const auto text = [&all](int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(all.get(), column));
    return std::string(bytes != nullptr ? bytes : "");
  };
  while (all.step() == SQLITE_ROW) {
    kept.emplace(sqlite3_column_int(all.get(), 0),
                 Kept{text(1), sqlite3_column_int64(all.get(), 2), sqlite3_column_int64(all.get(), 3), text(4)});
  }
  std::vector<IndexedBook> missing;
  for (const IndexedBook& book : books) {
    auto found = kept.find(book.record);
    if (found == kept.end() || found->second.archive != book.archive ||
        found->second.size != book.size || found->second.time != book.time || found->second.page != book.codePage) {
      missing.push_back(book);
    }
  }
  return missing;
}

// The docid tells an indexed book from a failed one. Older versions do not add to the number,
// since a book has one row here however often it was indexed.
std::size_t SearchIndex::indexedCount() const {
  int status = SQLITE_OK;
  const auto count = m_db != nullptr
                         ? SingleInteger(m_db->db, "SELECT count(*) FROM books WHERE docid IS NOT NULL", &status)
                         : 0;
  return status == SQLITE_OK ? static_cast<std::size_t>(count) : 0;
}

std::size_t SearchIndex::failedCount() const {
  int status = SQLITE_OK;
  const auto count =
      m_db != nullptr ? SingleInteger(m_db->db, "SELECT count(*) FROM books WHERE docid IS NULL", &status) : 0;
  return status == SQLITE_OK ? static_cast<std::size_t>(count) : 0;
}

namespace {

// FTS5 reports an expression it cannot parse as SQLITE_ERROR, so that code is laid to the query.
// What is left, such as a busy file, is told as a passing state.
std::string QueryError(int code) {
  if (Damage(code)) {
    return "Индекс для поиска повреждён; он будет построен заново";
  }
  if ((code & 0xFF) == SQLITE_ERROR) {
    return kInvalidQueryMessage;
  }
  return "Индекс для поиска сейчас недоступен";
}

}  // namespace

namespace {

// The file's rows and tokens, from FTS5's own record of them (the averages, at id 1 of its data
// table: varints of the rows, then of each column's tokens), which a query need not match to read.
int ReadTotals(sqlite3* db, std::int64_t* rows, std::int64_t* tokens) {
  Statement query(db, "SELECT block FROM text_data WHERE id = 1");
  const int status = query.step();
  *rows = *tokens = 0;
  if (status == SQLITE_DONE) {
    return SQLITE_OK;  // an empty table has none yet
  }
  if (status != SQLITE_ROW) {
    return status;
  }
  // A varint holds seven bits a byte, high ones first, with the top bit set on bytes that another
  // follows. The bytes 03 87 68 give 3 rows and then 7 * 128 + 104 = 1000 tokens. Versions of
  // books since replaced are still counted in both numbers.
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(query.get(), 0));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(query.get(), 0));
  const unsigned char* at = bytes;
  const unsigned char* const end = bytes != nullptr ? bytes + size : bytes;
  *rows = static_cast<std::int64_t>(ReadSqliteVarint(at, end));
  *tokens = static_cast<std::int64_t>(ReadSqliteVarint(at, end));
  return SQLITE_OK;
}

}  // namespace

// Gathers the counts a score is made of, not the score, so that RankTogether can weigh several
// indexes on one scale. With phraseRowsOnly it reads one row and takes from it just the number of
// rows that hold each phrase. Expressions that ask for exact forms go to formFigures when the
// index has the endings.
QueryFigures SearchIndex::figures(const std::string& expression, bool phraseRowsOnly) const {
  QueryFigures figures;
  if (m_db == nullptr) {
    figures.outcome.valid = false;
    figures.outcome.error = m_message.empty() ? "Индекс для поиска недоступен" : m_message;
    return figures;
  }
  if (IsBlankQuery(expression)) {
    return figures;
  }
  if (FormQuery::NeedsForms(expression)) {
    if (m_options.exactForms) {
      return formFigures(expression, phraseRowsOnly);
    }
    // An index without the endings answers with stems, and a prefix as a prefix of stems.
    std::string stems = expression;
    std::replace(stems.begin(), stems.end(), RussianTokenizer::kExactFormMark, ' ');
    // The call repeats with the marks replaced by spaces. The comparison ends the recursion: the
    // second time there is no mark left to replace, and a prefix query goes on to the ordinary
    // path below.
    if (stems != expression) {
      return SearchIndex::figures(stems, phraseRowsOnly);
    }
  }
  int status = phraseRowsOnly ? SQLITE_OK : ReadTotals(m_db->db, &figures.rows, &figures.tokens);
  // The full-text table leads, so that its MATCH runs; the books table drops versions of books
  // that were indexed again.
  Statement query(m_db->db, phraseRowsOnly
                                ? "SELECT 0, pagorin_phrase_rows(text), NULL FROM text WHERE text MATCH ?1 LIMIT 1"
                                : "SELECT b.record, pagorin_phrase_rows(text), pagorin_row(text) FROM text"
                                  " CROSS JOIN books AS b ON b.docid = text.rowid WHERE text MATCH ?1");
  query.bind(1, std::string_view(expression));
  // SQLITE_DONE is the one good way out. A failure of ReadTotals skips the loop, and a failed
  // prepare comes out of the first step; both then reach failFigures.
  while (status == SQLITE_OK || status == SQLITE_ROW) {
    if ((status = query.step()) != SQLITE_ROW) {
      break;
    }
    sqlite3_stmt* row = query.get();
    // A blob of 16 bytes holds two 64-bit counts and makes phrases 2. A row without the blob keeps
    // the number found before, and the size test of the book's own blob needs it, so this comes
    // first.
    if (sqlite3_column_type(row, 1) == SQLITE_BLOB) {
      const auto* blob = sqlite3_column_blob(row, 1);
      figures.phraseRows.resize(static_cast<std::size_t>(sqlite3_column_bytes(row, 1)) / sizeof(std::int64_t));
      std::memcpy(figures.phraseRows.data(), blob, figures.phraseRows.size() * sizeof(std::int64_t));
      figures.phrases = figures.phraseRows.size();
    }
    if (phraseRowsOnly) {
      continue;
    }
    if (!TakeBookFigures(row, 2, figures.phrases, figures)) {
      status = SQLITE_CORRUPT;
      break;
    }
  }
  if (status != SQLITE_DONE) {
    failFigures(figures, status);
  }
  return figures;
}

void SearchIndex::failFigures(QueryFigures& figures, int status) const {
  QueryResult& outcome = figures.outcome;
  outcome.valid = false;
  // A plain SQLITE_ERROR says little, so the connection is asked for the fuller code. It has to be
  // asked before another call on the connection replaces it.
  const int code = status == SQLITE_ERROR ? sqlite3_extended_errcode(m_db->db) : status;
  outcome.error = QueryError(code);
  outcome.invalidQuery = outcome.error == kInvalidQueryMessage;
  // Books read before the failure are dropped, so that half a result is not ranked as if it were
  // the whole.
  figures.records.clear();
  figures.lengths.clear();
  figures.hits.clear();
  figures.phraseRows.clear();
  figures.phrases = 0;
  if (Damage(code)) {
    markDamaged();
  }
}

// Does the work of figures for expressions with exact forms. The plan's expression lets FTS5 find
// the books by stems, and pagorin_forms then looks at each book's endings to see whether the forms
// asked for are there.
QueryFigures SearchIndex::formFigures(const std::string& expression, bool phraseRowsOnly) const {
  QueryFigures figures;
  const FormQuery query(expression);
  if (!query.valid()) {
    figures.outcome.valid = false;
    figures.outcome.error = kInvalidQueryMessage;
    figures.outcome.invalidQuery = true;
    return figures;
  }
  // Endings written since the last query, perhaps by another process, have to be known before the
  // plan looks up the forms of the query among them.
  int status = LoadEndings(*m_db);
  if (status == SQLITE_OK && !phraseRowsOnly) {
    status = ReadTotals(m_db->db, &figures.rows, &figures.tokens);
  }
  RussianTokenizer tokenizer;
  std::unique_ptr<FormQueryPlan> plan;
  {
    // The plan reads the shared dictionary while it is being made, and a writer on another thread
    // may be adding to it. The lock is taken after LoadEndings has let go of it, since a
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(m_db->endingsMutex);
    plan = std::make_unique<FormQueryPlan>(query, m_db->endings, tokenizer,
                                           phraseRowsOnly ? FormQueryPlan::Want::PhraseRows : FormQueryPlan::Want::Figures);
  }
  Statement rows(m_db->db, phraseRowsOnly
                               ? "SELECT 0, pagorin_forms(text, ?2, NULL) FROM text WHERE text MATCH ?1 LIMIT 1"
                               : "SELECT b.record, pagorin_forms(text, ?2, f.record) FROM text"
                                 " CROSS JOIN books AS b ON b.docid = text.rowid"
                                 " LEFT JOIN forms AS f ON f.docid = text.rowid WHERE text MATCH ?1");
  rows.bind(1, std::string_view(plan->expression()));
  // The plan is passed to the SQL function as a pointer and stays owned here, with no destructor
  // given. It is declared before the statement and so outlives it.
  sqlite3_bind_pointer(rows.get(), 2, plan.get(), kFormPlanPointer, nullptr);
  const std::size_t leaves = plan->leafCount();
  while (status == SQLITE_OK || status == SQLITE_ROW) {
    if ((status = rows.step()) != SQLITE_ROW) {
      break;
    }
    sqlite3_stmt* row = rows.get();
    if (phraseRowsOnly || sqlite3_column_type(row, 1) != SQLITE_BLOB) {
      continue;  // a book that holds the stems but not the forms
    }
    if (!TakeBookFigures(row, 1, leaves, figures)) {
      status = SQLITE_CORRUPT;
      break;
    }
  }
  if (status != SQLITE_DONE) {
    failFigures(figures, status);
  } else if (plan->phraseRowsKnown) {
    // These counts come from the plan and not from a column, so they are read once the rows have
    // been walked.
    figures.phraseRows = plan->phraseRows;
    figures.phrases = leaves;
  }
  return figures;
}

// Works in two rounds. The first adds up the rows, tokens and phrase counts of all passes; the
// second scores each book with those sums. A word rare in one index and common in another so
// weighs the same in both, and scores from different files can be compared.
std::vector<FoundBook> RankTogether(const std::vector<QueryFigures>& passes, std::size_t limit) {
  // Okapi BM25 as FTS5's bm25() computes it: k1 1.2, b 0.75, an inverse document frequency of
  // at least 1e-6, lower is better.
  constexpr double k1 = 1.2;
  constexpr double b = 0.75;
  std::int64_t rows = 0;
  std::int64_t tokens = 0;
  std::vector<std::int64_t> holding;
  for (const QueryFigures& pass : passes) {
    rows += pass.rows;
    tokens += pass.tokens;
    // The first pass that has phrase counts fixes how many phrases there are.
    if (holding.empty()) {
      holding.assign(pass.phraseRows.size(), 0);
    }
    for (std::size_t i = 0; i < holding.size() && i < pass.phraseRows.size(); ++i) {
      holding[i] += pass.phraseRows[i];
    }
  }
  // At least 1, so that a set of empty indexes does not divide by zero.
  const double allRows = static_cast<double>(std::max<std::int64_t>(rows, 1));
  const double averageLength = static_cast<double>(tokens) / allRows;
  std::vector<double> idf;
  for (const std::int64_t held : holding) {
    const double h = static_cast<double>(held);
    // Of 100 rows, a phrase held by 10 weighs log(90.5 / 10.5), about 2.15. One held by 60 gives
    // log(40.5 / 60.5), below zero, and is raised to 1e-6: a very common word then adds next to
    // nothing but does not count against a book.
    const double value = std::log((allRows - h + 0.5) / (h + 0.5));
    idf.push_back(value <= 0.0 ? 1e-6 : value);
  }
  std::vector<FoundBook> found;
  for (std::size_t p = 0; p < passes.size(); ++p) {
    const QueryFigures& pass = passes[p];
    // Hits are laid out by the number of phrases, so a pass with another number cannot be read
    // with these weights and its books are left out.
    if (pass.phrases != idf.size()) {
      continue;
    }
    for (std::size_t r = 0; r < pass.records.size(); ++r) {
      // A book of average length gets 1.2, one twice as long 1.2 * (0.25 + 1.5) = 2.1. Three hits
      // then count 6.6 / 4.2 = 1.57 in the first and 6.6 / 5.1 = 1.29 in the second.
      const double lengthPart = k1 * (1.0 - b + b * static_cast<double>(pass.lengths[r]) / averageLength);
      double score = 0;
      int hits = 0;
      for (std::size_t i = 0; i < idf.size(); ++i) {
        // The hits of a book lie together: with three phrases, phrase 1 of book 2 is at 2 * 3 + 1
        // = 7.
        const std::int32_t f = pass.hits[r * idf.size() + i];
        hits += f;
        score += idf[i] * (f * (k1 + 1.0)) / (f + lengthPart);
      }
      found.push_back({SearchHit{pass.records[r], -score, hits}, p});
    }
  }
  const auto better = [](const FoundBook& x, const FoundBook& y) {
    // Equal scores fall back to the pass and then the record, so the same query gives the same
    // order each time.
    return x.hit.score != y.hit.score ? x.hit.score < y.hit.score
                                      : x.index != y.index ? x.index < y.index : x.hit.record < y.hit.record;
  };
  // Only the best `limit` books are put in order; the rest are cut off unsorted.
  if (found.size() > limit) {
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(limit), found.end(), better);
    found.resize(limit);
  } else {
    std::sort(found.begin(), found.end(), better);
  }
  return found;
}

// Ranks this index by itself, as a single pass. After an error the outcome carries the message,
// and the hits are empty because failFigures dropped the books.
QueryResult SearchIndex::search(std::string_view ansiQuery, bool exactForm, std::size_t limit) const {
  std::vector<QueryFigures> pass{figures(Fts5QueryOf(ansiQuery, exactForm))};
  QueryResult result = pass[0].outcome;
  for (const FoundBook& book : RankTogether(pass, limit)) {
    result.hits.push_back(book.hit);
  }
  return result;
}

// Finds where the query hits within one book. A missing database, a bad query or a failed read
// gives an empty list, with no message. The current docid is looked up by record, so an older
// version of the book is not searched.
std::vector<HitPlace> SearchIndex::hitPlaces(std::string_view ansiQuery, bool exactForm,
                                             std::int32_t record) const {
  std::vector<HitPlace> places;
  // An index without the endings answers with stems.
  const std::string expression = Fts5QueryOf(ansiQuery, exactForm && m_options.exactForms);
  if (m_db == nullptr || IsBlankQuery(expression)) {
    return places;
  }
  std::unique_ptr<FormQuery> forms;
  std::unique_ptr<FormQueryPlan> plan;
  if (m_options.exactForms && FormQuery::NeedsForms(expression)) {
    forms = std::make_unique<FormQuery>(expression);
    RussianTokenizer tokenizer;
    if (!forms->valid() || LoadEndings(*m_db) != SQLITE_OK) {
      return places;
    }
    // Taken after LoadEndings for the same reason as in formFigures, and held until the end of
    // this block, while the plan reads the dictionary.
    std::lock_guard lock(m_db->endingsMutex);
    plan = std::make_unique<FormQueryPlan>(*forms, m_db->endings, tokenizer, FormQueryPlan::Want::Places);
    plan->phraseRowsKnown = true;  // no ranking here
  }
  Statement query(m_db->db, plan != nullptr
                                ? "SELECT pagorin_forms(text, ?3, f.record) FROM text LEFT JOIN forms AS f"
                                  " ON f.docid = text.rowid WHERE text MATCH ?1"
                                  " AND text.rowid = (SELECT docid FROM books WHERE record = ?2)"
                                : "SELECT pagorin_positions(text) FROM text WHERE text MATCH ?1"
                                  " AND rowid = (SELECT docid FROM books WHERE record = ?2)");
  query.bind(1, std::string_view(plan != nullptr ? plan->expression() : expression))
      .bind(2, static_cast<std::int64_t>(record));
  if (plan != nullptr) {
    sqlite3_bind_pointer(query.get(), 3, plan.get(), kFormPlanPointer, nullptr);
  }
  // One step is enough: the rowid is fixed, so at most one row matches.
  if (query.step() == SQLITE_ROW) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(query.get(), 0));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(query.get(), 0));
    // Each place takes 8 bytes, the position and then the number of words, so a blob of 24 bytes
    // gives three. A remainder shorter than 8 bytes is not read.
    for (std::size_t i = 0; blob != nullptr && i + 8 <= size; i += 8) {
      HitPlace place;
      std::memcpy(&place.position, blob + i, 4);
      std::memcpy(&place.words, blob + i + 4, 4);
      places.push_back(place);
    }
  }
  return places;
}

// An empty answer stands for no database, no row for the record, or a row in which no code page
// was noted.
std::string SearchIndex::readIn(std::int32_t record) const {
  if (m_db == nullptr) {
    return {};
  }
  Statement query(m_db->db, "SELECT read FROM books WHERE record = ?1");
  query.bind(1, static_cast<std::int64_t>(record));
  if (query.step() != SQLITE_ROW) {
    return {};
  }
  const auto* page = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
  return page != nullptr ? page : "";
}

// The common end of a failed write: it undoes the transaction, brings the copies in memory back to
// what the file holds, and turns the code into a message and a WriteStatus. The whole transaction
// is lost, not just the book that failed. The error text is printed first, because the ROLLBACK
// would replace it.
WriteStatus SearchIndex::fail(int code) {
  const int primary = code & 0xFF;
  if (m_db != nullptr) {
    if (code != SQLITE_OK) {
      // For whoever looks into the program's output; the reader is told in words of the program.
      std::fprintf(stderr, "pagorin: search index %s: %s\n", m_path.c_str(), sqlite3_errmsg(m_db->db));
    }
    // After some errors, a full disk among them, SQLite may have rolled back by itself, and
    // another ROLLBACK would be an error.
    if (sqlite3_get_autocommit(m_db->db) == 0) {
      sqlite3_exec(m_db->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    int status = SQLITE_OK;
    // What the rolled back transaction had counted.
    m_db->nextDocid = SingleInteger(m_db->db, "SELECT value FROM state WHERE key='next_docid'", &status);
    m_db->stale = SingleInteger(m_db->db, "SELECT value FROM state WHERE key='stale'", &status);
    {
      // What the transaction had added to the dictionary is gone with it.
      std::lock_guard lock(m_db->endingsMutex);
      m_db->endings.clear();
    }
    // Called after the block above has released the mutex, which LoadEndings locks again. The
    // dictionary is empty by now, so it is read from id 0.
    LoadEndings(*m_db);
  }
  if (primary == SQLITE_FULL) {
    m_writeError = "Нет места на диске: индексация остановлена, поиск идёт по уже построенной части";
    return WriteStatus::DiskFull;
  }
  if (Damage(code)) {
    markDamaged();
    m_writeError = "Индекс для поиска повреждён: индексация остановлена, при следующем запуске он будет "
                   "построен заново";
    return WriteStatus::Damaged;
  }
  m_writeError = "Индекс для поиска не удалось записать: индексация остановлена, поиск идёт по уже "
                 "построенной части (" + m_path + ")";
  return WriteStatus::Failed;
}

WriteStatus SearchIndex::begin() {
  if (m_db == nullptr || !isWriter()) {
    return WriteStatus::NotWriter;
  }
  // IMMEDIATE takes the write lock now, so a busy file is met here and not in the middle of a
  // book.
  const int status = sqlite3_exec(m_db->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  return status == SQLITE_OK ? WriteStatus::Ok : fail(status);
}

// Writes one book in the open transaction, for both add methods and addFailed. Tokens are used as
// given; a text with a non-null pointer is tokenized here; with neither, the book is recorded
// without a docid. The counters move after the last write has succeeded, and an error on the way
// goes to fail, which takes back the rows already written.
WriteStatus SearchIndex::store(const IndexedBook& book, const TokenStream* tokens, std::string_view text) {
  if (m_db == nullptr || !isWriter()) {
    return WriteStatus::NotWriter;
  }
  Connection& c = *m_db;
  c.findDocid->bind(1, static_cast<std::int64_t>(book.record));
  int status = c.findDocid->step();
  // A row with a NULL docid is a book that failed before: it has no words in FTS5, so writing it
  // again makes nothing stale.
  const bool replaced = status == SQLITE_ROW && sqlite3_column_type(c.findDocid->get(), 0) != SQLITE_NULL;
  const std::int64_t replacedDocid = replaced ? sqlite3_column_int64(c.findDocid->get(), 0) : 0;
  status = status == SQLITE_ROW ? SQLITE_DONE : status;
  // Reset as soon as the docid is read, since a statement left on a row keeps its read of the file
  // open.
  sqlite3_reset(c.findDocid->get());
  if (tokens == nullptr && text.data() != nullptr) {
    // The endings come from the tokens as the writer keeps them.
    if (c.tokenizer == nullptr) {
      c.tokenizer = std::make_unique<RussianTokenizer>();
    }
    c.made.fill(*c.tokenizer, text);
    tokens = &c.made;
  }
  std::int64_t docid = 0;
  if (status == SQLITE_DONE && tokens != nullptr) {
    docid = c.nextDocid;
    // The tokens reach FTS5 by way of the context, while the text bound as the body just stands in
    // for them. The pointer is taken back right after the insert, as the stream belongs to the
    // caller or is filled again for the next book.
    c.context.pending = tokens;
    status = c.insertText->bind(1, docid).bind(2, kPretokenisedText).run();
    c.context.pending = nullptr;
  }
  if (status == SQLITE_DONE && tokens != nullptr && m_options.exactForms) {
    status = storeForms(docid, *tokens);
  }
  if (status == SQLITE_DONE && replaced) {
    // The old version's words stay in FTS5, which cannot take a row out of a table without its
    // text; its endings go.
    status = c.dropForms->bind(1, replacedDocid).run();
  }
  if (status == SQLITE_DONE) {
    c.insertBook->bind(1, static_cast<std::int64_t>(book.record))
        .bind(2, std::string_view(book.archive))
        .bind(3, book.size)
        .bind(4, book.time)
        .bind(6, std::string_view(book.codePage))
        .bind(7, std::string_view(book.readIn));
    // Left unbound, the parameter is NULL, which marks the book as failed. Docids start at 1, so 0
    // can mean that none was given.
    if (docid != 0) {
      c.insertBook->bind(5, docid);
    }
    status = c.insertBook->run();
  }
  if (status != SQLITE_DONE) {
    return fail(status);
  }
  if (docid != 0) {
    ++c.nextDocid;
  }
  if (replaced) {
    ++c.stale;
  }
  return WriteStatus::Ok;
}

// Turns the book's own ending numbers into those of the file's dictionary and stores them in token
// order. If the book's endings 0 and 1 are 4 and 9 in the dictionary, tokens with endings 1, 0, 1
// become 9, 4, 9. Answers SQLITE_DONE on success, as run does.
int SearchIndex::storeForms(std::int64_t docid, const TokenStream& tokens) {
  Connection& c = *m_db;
  std::vector<EndingId> local;
  int status = SQLITE_DONE;
  {
    std::lock_guard lock(c.endingsMutex);
    for (const std::string& ending : tokens.endings()) {
      bool added = false;
      const EndingId id = c.endings.add(ending, &added);
      if (added) {
        // An ending new to the dictionary is written under the number it got in memory, which
        // keeps the table without gaps for LoadEndings.
        status = c.insertEnding->bind(1, static_cast<std::int64_t>(id)).bindBlob(2, ending).run();
        // The ending is in memory but not in the file at this point; store passes the error to
        // fail, which reads the dictionary again.
        if (status != SQLITE_DONE) {
          return status;
        }
      }
      local.push_back(id);
    }
  }
  c.ids.resize(tokens.tokenCount());
  for (std::size_t i = 0; i < c.ids.size(); ++i) {
    c.ids[i] = local[tokens.endingOf(i)];
  }
  const std::string& record = c.records.encode(c.ids);
  return c.insertForms->bind(1, docid).bindBlob(2, record).run();
}

WriteStatus SearchIndex::add(const IndexedBook& book, const TokenStream& tokens) {
  return store(book, &tokens, {});
}

WriteStatus SearchIndex::add(const IndexedBook& book, std::string_view ansiText) {
  // store tells a text from a failed book by the pointer, not the size. A null view is replaced by
  // an empty one with a pointer, so an empty book is still indexed and gets a docid.
  return store(book, nullptr, ansiText.data() != nullptr ? ansiText : std::string_view("", 0));
}

WriteStatus SearchIndex::addFailed(const IndexedBook& book) { return store(book, nullptr, {}); }

// Removes the books that are not in the list, within the transaction the caller began. Their words
// stay in the full-text table, and the join with books keeps them out of the results.
WriteStatus SearchIndex::keepOnly(const std::vector<IndexedBook>& books) {
  if (m_db == nullptr || !isWriter()) {
    return WriteStatus::NotWriter;
  }
  std::unordered_set<std::int32_t> wanted;
  for (const IndexedBook& book : books) {
    wanted.insert(book.record);
  }
  // The records are collected first and deleted after the SELECT is finalized, so that the table
  // is not changed while it is being walked.
  std::vector<std::pair<std::int32_t, bool>> gone;
  {
    Statement all(m_db->db, "SELECT record, docid IS NOT NULL FROM books");
    while (all.step() == SQLITE_ROW) {
      const std::int32_t record = sqlite3_column_int(all.get(), 0);
      if (wanted.count(record) == 0) {
        gone.emplace_back(record, sqlite3_column_int(all.get(), 1) != 0);
      }
    }
  }
  Statement drop(m_db->db, "DELETE FROM books WHERE record=?1");
  Statement dropForms(m_db->db, "DELETE FROM forms WHERE docid = (SELECT docid FROM books WHERE record=?1)");
  for (const auto& [record, indexed] : gone) {
    // The endings go first, because their docid is found through the row of books that the next
    // statement deletes.
    int status = dropForms.bind(1, static_cast<std::int64_t>(record)).run();
    if (status == SQLITE_DONE) {
      status = drop.bind(1, static_cast<std::int64_t>(record)).run();
    }
    if (status != SQLITE_DONE) {
      return fail(status);
    }
    // A failed book left no words behind, so it does not add to the stale ones.
    m_db->stale += indexed ? 1 : 0;
  }
  return WriteStatus::Ok;
}

// Saves the counters in the same transaction as the books they count. A crash then leaves both or
// neither, and no docid already in the file is given out again.
WriteStatus SearchIndex::commit() {
  if (m_db == nullptr || !isWriter()) {
    return WriteStatus::NotWriter;
  }
  Statement save(m_db->db, "UPDATE state SET value = CASE key WHEN 'next_docid' THEN ?1 ELSE ?2 END");
  save.bind(1, m_db->nextDocid).bind(2, m_db->stale);
  int status = save.run();
  if (status == SQLITE_DONE) {
    status = sqlite3_exec(m_db->db, "COMMIT", nullptr, nullptr, nullptr);
  }
  return status == SQLITE_OK ? WriteStatus::Ok : fail(status);
}

// Moves the log into the main file and cuts it to nothing. It belongs after a commit, since SQLite
// refuses a checkpoint inside a write transaction.
WriteStatus SearchIndex::checkpoint() {
  if (m_db == nullptr || !isWriter()) {
    return WriteStatus::NotWriter;
  }
  const int status = sqlite3_exec(m_db->db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  return status == SQLITE_OK ? WriteStatus::Ok : fail(status);
}

// Merges the segments of the full-text table into one and gives the freed pages back. The work can
// be long, so `stopping` is asked again and again while it runs, and a stop is answered with Ok.
// It begins its own transaction and must not be called inside another.
WriteStatus SearchIndex::optimize(const std::function<bool()>& stopping) {
  if (m_db == nullptr || !isWriter()) {
    return WriteStatus::NotWriter;
  }
  sqlite3* db = m_db->db;
  int status = SQLITE_OK;
  // Merged already, with the same books.
  if (SingleInteger(db, "SELECT coalesce((SELECT value FROM state WHERE key='merged'), 0)", &status) ==
          m_db->nextDocid && status == SQLITE_OK) {
    return WriteStatus::Ok;
  }
  if (stopping()) {
    return WriteStatus::Ok;
  }
  const auto* stop = &stopping;
  // SQLite calls this about every 100 steps of its virtual machine, and a nonzero answer ends the
  // running statement with SQLITE_INTERRUPT.
  sqlite3_progress_handler(
      db, 100, [](void* given) { return (*static_cast<const std::function<bool()>*>(given))() ? 1 : 0; },
      const_cast<std::function<bool()>*>(stop));
  status = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (status == SQLITE_OK) {
    status = sqlite3_exec(db, "INSERT INTO text(text) VALUES('optimize')", nullptr, nullptr, nullptr);
  }
  if (status == SQLITE_OK) {
    // Written in the merge's own transaction, so the mark is there only if the merge is.
    Statement merged(db, "INSERT OR REPLACE INTO state VALUES('merged', ?1)");
    status = merged.bind(1, m_db->nextDocid).run();
    status = status == SQLITE_DONE ? SQLITE_OK : status;
  }
  if (status == SQLITE_OK) {
    status = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  // Follows the COMMIT, so a stop during the vacuum leaves the merge in place and only some free
  // pages still in the file.
  if (status == SQLITE_OK) {
    status = sqlite3_exec(db, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
  }
  // Taken off before anything else runs: the handler points at the caller's function and would
  // also interrupt the ROLLBACK or the checkpoint below.
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  if ((status & 0xFF) == SQLITE_INTERRUPT) {
    // Stopped: the merge is left for another run, nothing of it written.
    if (sqlite3_get_autocommit(db) == 0) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return WriteStatus::Ok;
  }
  if (status != SQLITE_OK) {
    return fail(status);
  }
  // A reader holding the log's old part only keeps it longer: no fault.
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  return WriteStatus::Ok;
}

// Gives up the open transaction on request. fail is called with SQLITE_OK for its rollback and
// rereading; it prints nothing for that code but still sets a write error, which is cleared
// because no write has failed.
void SearchIndex::rollback() {
  if (m_db != nullptr && sqlite3_get_autocommit(m_db->db) == 0) {
    fail(SQLITE_OK);
    m_writeError.clear();
  }
}
