/*
 * Breaks off index writing in the middle and checks that committed books are still found and that
 * indexing can go on from there. Children are forked and killed inside a transaction, a file is
 * overwritten with rubbish, a second process opens an index already held, and the disk fills up,
 * either on a tiny tmpfs or through the budgeted SQLite file system. Most tests first commit the
 * two books of Committed(), then cause the fault, then search for "маяк" and compare the counts.
 * The SearchIndexFaults tests do this for one file, the IndexSetFaults tests for a set of files
 * with several writers.
 */
#include "full_disk_vfs.h"
#include "search/background_indexer.h"
#include "search/search_index.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A text of `words` words that no other call gives, so that the index grows with each.
std::string DistinctText(int seed, int words) {
  // Sixteen syllables, so that four bits choose one; four of them to a word give 65,536 possible
  // words.
  static const char* const kSyllables[] = {"ба", "ве", "ги", "до", "жу", "зы", "ка", "ло", "му", "ны",
                                           "по", "ри", "су", "ти", "фа", "хо"};
  std::string text;
  // The text depends on the seed alone, so a forked child and its parent make the same books.
  // Unsigned arithmetic wraps, which the generator relies on.
  unsigned value = static_cast<unsigned>(seed) * 2654435761U;
  for (int i = 0; i < words; ++i) {
    value = value * 1103515245U + 12345U;
    // The lowest eight bits are dropped because in a generator of this kind they repeat after few
    // steps; bits 8 to 23 choose the four syllables.
    for (unsigned v = value >> 8, n = 0; n < 4; ++n, v >>= 4) {
      text += kSyllables[v & 15];
    }
    // Every twelfth word ends a sentence.
    text += i % 12 == 11 ? ". " : " ";
  }
  return Utf8ToAnsi(text);
}

// Both texts hold "маяк" in some form, so a search for it gives records 0 and 1 as long as the
// committed books are intact.
std::vector<FixtureBook> Committed() {
  return {Book(0, "Море шумело у старого маяка."), Book(1, "Маяк светил кораблям всю ночь.")};
}

// Runs f in a child process and gives its exit code (or 128 + the signal that ended it).
template <typename F>
int InChild(F f) {
  // The child leaves through _exit, so the objects it inherited are not destroyed there; otherwise
  // it would remove the parent's temporary folder.
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(f());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by SIGKILL, signal 9, gives 137, which cannot be taken for one of the small
  // codes the tests return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs work(ready) in a child, which writes a byte to ready when the kill may come and goes on;
// kills it then. Whether the kill ended it.
template <typename F>
bool KilledWhenReady(F work) {
  int ready[2];
  if (::pipe(ready) != 0) {
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    // The work is meant to be still running when the kill comes. If it returns first, the child
    // exits with 3 and the result is false.
    work(ready[1]);
    ::_exit(3);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own writing end, so a child that dies early makes this read return 0
  // instead of blocking for ever.
  const bool told = ::read(ready[0], &byte, 1) == 1;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  // Both are needed: the child reached the point it was to be killed at, and the signal ended it
  // rather than an exit of its own.
  return told && WIFSIGNALED(status);
}

TEST(SearchIndexFaults, AKillInTheMiddleOfATransactionLeavesAnIndexThatOpensAndGoesOn) {
  TempDir dir;
  const std::string path = dir.file("disc.sqlite");
  ASSERT_TRUE(KilledWhenReady([&](int ready) {
    SearchIndex index(path);
    // The two books are committed before begin() opens the transaction that will be lost.
    if (!IndexAll(index, Committed()) || index.begin() != WriteStatus::Ok) {
      ::_exit(1);
    }
    // No end condition: the child keeps adding after it has reported, so the kill finds it at
    // work.
    for (int i = 2;; ++i) {
      FixtureBook book = Book(i, "");
      book.text = DistinctText(i, 3000);
      if (index.add(book.book, book.text) != WriteStatus::Ok) {
        ::_exit(2);
      }
      // By now 39 books of 3000 words, records 2 to 40, have been added and none committed.
      if (i == 40) {
        (void)!::write(ready, "x", 1);  // well inside the open transaction
      }
    }
  }));

  // The helper has waited for the child, so its lock is gone and this index can become the writer.
  SearchIndex index(path);
  EXPECT_EQ(index.opening(), SearchIndex::Opening::Opened);
  EXPECT_TRUE(index.isWriter());
  // None of the books from the broken transaction may show.
  EXPECT_EQ(index.indexedCount(), 2U);
  EXPECT_THAT(Found(index, "маяк"), ::testing::UnorderedElementsAre(0, 1));
  std::vector<FixtureBook> all = Committed();
  all.push_back(Book(2, "Новый день начался у маяка."));
  const auto missing = index.booksToIndex(BooksOf(all));
  ASSERT_EQ(missing.size(), 1U);
  EXPECT_EQ(missing[0].record, 2);
  ASSERT_TRUE(IndexAll(index, {all[2]}));
  EXPECT_THAT(Found(index, "маяк"), ::testing::UnorderedElementsAre(0, 1, 2));
}

TEST(SearchIndexFaults, ASecondCopySearchesButDoesNotWrite) {
  TempDir dir;
  const std::string path = dir.file("disc.sqlite");
  // Held in an optional so that reset() can close it in the middle of the test.
  std::optional<SearchIndex> first(std::in_place, path);
  ASSERT_TRUE(first->isWriter());
  ASSERT_TRUE(IndexAll(*first, Committed()));

  // 0: it searched and was refused the writing; other codes tell what went wrong.
  const int second = InChild([&] {
    // The child opens an index of its own instead of using the inherited one, since an SQLite
    // connection must not be carried across a fork.
    SearchIndex copy(path);
    if (copy.isWriter() || copy.opening() != SearchIndex::Opening::Opened) {
      return 1;
    }
    if (Found(copy, "маяк").size() != 2) {
      return 2;
    }
    if (copy.begin() != WriteStatus::NotWriter || copy.add(Book(5, "x").book, "x") != WriteStatus::NotWriter) {
      return 3;
    }
    return 0;
  });
  EXPECT_EQ(second, 0);

  // Once the first copy has gone, the next one writes.
  first.reset();
  EXPECT_EQ(InChild([&] { return SearchIndex(path).isWriter() ? 0 : 1; }), 0);
}

// A spare worker is spawned on a thread of its own whenever one is taken: a child on its way to
// exec holds a copy of every descriptor, the index's lock among them.
TEST(SearchIndexFaults, AnIndexClosedWhileAnotherThreadSpawnsLeavesTheNextOneTheWriter) {
  TempDir dir;
  const std::string path = dir.file("disc.sqlite");
  std::atomic<bool> done{false};
  std::thread spawner([&] {
    // posix_spawnp takes pointers to non-const characters but does not change them.
    char* arguments[] = {const_cast<char*>("true"), nullptr};
    while (!done) {
      pid_t child = 0;
      if (::posix_spawnp(&child, "true", nullptr, nullptr, arguments, environ) == 0) {
        ::waitpid(child, nullptr, 0);
      }
    }
  });
  int refused = 0;
  // Each index is a temporary, closed at the end of its statement and thus before the next round
  // opens the file. Refusals are counted rather than asserted here, because leaving the test with
  // the thread unjoined would end the whole program.
  for (int round = 0; round < 300; ++round) {
    refused += SearchIndex(path).isWriter() ? 0 : 1;
  }
  done = true;
  spawner.join();
  EXPECT_EQ(refused, 0);
}

// A library of `count` books for the indexer: Committed()'s two, then books of distinct words.
struct DistinctLibrary {
  // A book's position in both vectors equals its record, which the lookups below depend on; count
  // must therefore be at least 2 and the numbering has no gaps.
  DistinctLibrary(int count, int words) {
    for (const FixtureBook& book : Committed()) {
      list.push_back(book.book);
      texts.push_back(book.text);
    }
    for (int i = 2; i < count; ++i) {
      list.push_back(Book(i, "").book);
      texts.push_back(DistinctText(i, words));
    }
  }
  // The callback only reads, so several threads may share it, but the library must outlive the
  // indexer using it.
  UnpackBook unpack() const {
    return [this](const IndexedBook& book) -> std::optional<std::string> {
      return texts[static_cast<std::size_t>(book.record)];
    };
  }
  // A word that only the book holds.
  std::string firstWord(std::int32_t record) const {
    const std::string& text = texts[static_cast<std::size_t>(record)];
    // Cut in the code page, where a letter is one byte, and turned into UTF-8 afterwards, as the
    // search helper is given it.
    return AnsiToUtf8(text.substr(0, text.find(' ')));
  }
  std::vector<IndexedBook> list;
  std::vector<std::string> texts;
};

// Four threads; the batch size decides how often they commit, and so how much a fault can undo.
BackgroundIndexer::Options Writers(std::size_t batchBytes) {
  BackgroundIndexer::Options options;
  options.threads = 4;
  options.batchBytes = batchBytes;
  options.lowPriority = false;
  return options;
}

TEST(IndexSetFaults, AKillWhileSeveralWritersRunLeavesASetThatOpensAndGoesOn) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "disc.index";
  const DistinctLibrary library(600, 3000);
  ASSERT_TRUE(KilledWhenReady([&](int ready) {
    IndexSet set(path, InFiles(4));
    // 3000 words of eight letters with their separators are about 27,000 bytes, so the third book
    // takes a batch past 60,000.
    BackgroundIndexer indexer(set, library.unpack(), Writers(60000));  // a commit every few books
    indexer.start(library.list);
    // 80 books over four files are enough for each to have commits, and far from the 600 that
    // would end the run.
    while (indexer.progress().done < 80) {
      std::this_thread::yield();
    }
    (void)!::write(ready, "x", 1);  // the writers well under way, each inside a transaction
    indexer.wait();
  }));

  // Opened without a number of files: the recorded four must be found again.
  IndexSet set(path);
  ASSERT_EQ(set.shardCount(), 4U);
  ASSERT_TRUE(set.usable());
  EXPECT_TRUE(set.isWriter());
  EXPECT_THAT(set.message(), IsEmpty());
  std::size_t committed = 0;
  for (std::size_t i = 0; i < set.shardCount(); ++i) {
    EXPECT_EQ(set.shard(i).opening(), SearchIndex::Opening::Opened) << i;
    EXPECT_GT(set.shard(i).indexedCount(), 0U) << "every writer had committed books";
    committed += set.shard(i).indexedCount();
  }
  // Shows that the kill really came before the end; otherwise the next run would have nothing to
  // do.
  EXPECT_LT(committed, library.list.size());
  // Committed and missing books add up to the whole list, so none is lost and none is done twice.
  EXPECT_EQ(set.booksToIndex(library.list).size(), library.list.size() - committed);
  BackgroundIndexer indexer(set, library.unpack(), Writers(std::size_t{64} << 20));
  indexer.start(library.list);
  indexer.wait();
  EXPECT_EQ(indexer.progress().status, WriteStatus::Ok);
  EXPECT_EQ(indexer.progress().total, library.list.size() - committed);
  EXPECT_EQ(set.indexedCount(), library.list.size());
  for (const std::int32_t record : {2, 77, 301, 599}) {
    // Contains leaves room for other books: the library's 1.8 million words are drawn from 65,536
    // possible ones, so words recur.
    EXPECT_THAT(Found(set, library.firstWord(record)), ::testing::Contains(record)) << record;
  }
}

TEST(IndexSetFaults, ADamagedFileIsSetAsideAndOnlyItsBooksAreIndexedAgainWithOneMessage) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "disc.index";
  std::vector<FixtureBook> books;
  for (int i = 0; i < 30; ++i) {
    // The run of 3000 letters gives the files some size; each book also has a form of "маяк" to be
    // found by.
    books.push_back(Book(i, "Книга " + std::to_string(i) + " о море и о маяке. " + std::string(3000, 'w')));
  }
  {
    IndexSet set(path, InFiles(3));
    ASSERT_TRUE(IndexAll(set, books));
  }
  // The second of the three files, counted from 0. The set has been closed by now, so nothing
  // holds it open.
  const std::string damaged = IndexSet::ShardPath(path, 1).string();
  // The write-ahead log and its index go too, so that SQLite cannot bring pages back from them.
  // Removing a file that does not exist is no error.
  std::filesystem::remove(damaged + "-wal");
  std::filesystem::remove(damaged + "-shm");
  // 20,000 bytes without an SQLite header. The stream is a temporary, so the file is complete
  // before the set opens it.
  std::ofstream(damaged, std::ios::binary | std::ios::trunc) << std::string(20000, 'x');

  std::optional<IndexSet> set(std::in_place, path);
  EXPECT_TRUE(set->rebuiltDamaged());
  EXPECT_THAT(set->message(), ::testing::HasSubstr(damaged + ".damaged"));
  // First and last occurrence coincide, hence there is exactly one.
  EXPECT_EQ(set->message().find(".damaged"), set->message().rfind(".damaged")) << "one file named";
  EXPECT_TRUE(std::filesystem::exists(damaged + ".damaged"));
  EXPECT_EQ(set->shard(0).opening(), SearchIndex::Opening::Opened);
  EXPECT_EQ(set->shard(1).opening(), SearchIndex::Opening::RebuiltDamaged);
  EXPECT_EQ(set->shard(2).opening(), SearchIndex::Opening::Opened);
  std::vector<std::int32_t> again;
  for (const IndexedBook& book : set->booksToIndex(BooksOf(books))) {
    again.push_back(book.record);
  }
  // With three files, file 1 holds the records that leave 1 when divided by 3: ten of the thirty.
  EXPECT_THAT(again, ElementsAre(1, 4, 7, 10, 13, 16, 19, 22, 25, 28));
  EXPECT_EQ(Found(*set, "маяк").size(), 20U);  // the others are searched meanwhile
  std::map<std::int32_t, std::string> texts;
  for (const FixtureBook& book : books) {
    texts[book.book.record] = book.text;
  }
  BackgroundIndexer indexer(*set, [&](const IndexedBook& book) -> std::optional<std::string> {
    return texts.at(book.record);
  });
  indexer.start(BooksOf(books));
  indexer.wait();
  EXPECT_EQ(indexer.progress().total, 10U);
  EXPECT_EQ(Found(*set, "маяк").size(), 30U);
  // Closed before the next opening, which must find the rebuilt file in order and have nothing
  // more to report.
  set.reset();
  IndexSet next(path);
  EXPECT_THAT(next.message(), IsEmpty());
  EXPECT_FALSE(next.rebuiltDamaged());
}

TEST(IndexSetFaults, ASecondCopySearchesButNoneOfItsFilesIsWritten) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "disc.index";
  std::optional<IndexSet> first(std::in_place, path, InFiles(3));
  ASSERT_TRUE(first->isWriter());
  ASSERT_TRUE(IndexAll(*first, Committed()));

  // 0: it searched and was refused the writing; other codes tell what went wrong.
  const int second = InChild([&] {
    IndexSet copy(path);
    if (copy.isWriter() || !copy.usable() || copy.shardCount() != 3) {
      return 1;
    }
    // The refusal must hold for each file, not just for the set as a whole.
    for (std::size_t i = 0; i < copy.shardCount(); ++i) {
      if (copy.shard(i).isWriter() || copy.shard(i).begin() != WriteStatus::NotWriter) {
        return 2;
      }
    }
    if (Found(copy, "маяк").size() != 2) {
      return 3;
    }
    std::atomic<int> unpacked{0};
    BackgroundIndexer indexer(copy, [&](const IndexedBook&) -> std::optional<std::string> {
      ++unpacked;
      return std::string("x");
    });
    indexer.start(BooksOf(Committed()));
    indexer.wait();
    // The indexer has to notice the missing lock before it unpacks a book, not when it first tries
    // to write one.
    return indexer.progress().status == WriteStatus::NotWriter && unpacked == 0 ? 0 : 4;
  });
  EXPECT_EQ(second, 0);

  // Once the first copy has gone, the next one writes every file.
  first.reset();
  EXPECT_EQ(InChild([&] {
              IndexSet copy(path);
              return copy.isWriter() && copy.shard(2).isWriter() ? 0 : 1;
            }),
            0);
}

// Mounts a real file system of 1 MiB for the test. Mounting needs rights a test run often lacks,
// in which case the test is skipped; the FullDiskSeam tests run the same checks through the
// budgeted file system.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() / "small";
    std::filesystem::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    // TearDown runs after a skip as well, when there is nothing to unmount. It comes before the
    // folder's own removal, and MNT_DETACH takes the mount away even if something still uses it.
    if (mounted) {
      ::umount2(folder.c_str(), MNT_DETACH);
    }
  }
  TempDir dir;
  std::filesystem::path folder;
  bool mounted = false;
};

// Indexes the committed books, then more until the disk is full; then search goes on over what
// was committed, in this copy and the next.
void FillTheDisk(const std::string& path, const SearchIndex::Options& options, void (*limit)()) {
  std::optional<SearchIndex> opened(std::in_place, path, options);
  SearchIndex& index = *opened;
  ASSERT_TRUE(index.usable());
  ASSERT_TRUE(IndexAll(index, Committed()));
  // Called once the two books are committed, so that they fit whatever the limit; on the tmpfs it
  // does nothing, as the mount itself is the limit.
  limit();
  ASSERT_EQ(index.begin(), WriteStatus::Ok);
  WriteStatus status = WriteStatus::Ok;
  int added = 0;
  // A book is about 18,000 bytes, so 398 of them are some 7 MB, well over both the 1 MiB mount and
  // the 512 KiB budget.
  for (int i = 2; i < 400 && status == WriteStatus::Ok; ++i) {
    FixtureBook book = Book(i, "");
    book.text = DistinctText(i, 2000);
    status = index.add(book.book, book.text);
    added += status == WriteStatus::Ok ? 1 : 0;
  }
  // If every add has gone through, the lack of room has to show at the commit.
  if (status == WriteStatus::Ok) {
    status = index.commit();
  }
  ASSERT_EQ(status, WriteStatus::DiskFull) << "after " << added << " books";
  EXPECT_THAT(index.writeError(), ::testing::HasSubstr("Нет места на диске"));
  EXPECT_THAT(Found(index, "маяк"), ::testing::UnorderedElementsAre(0, 1));
  // The books added before the error shared its transaction and are gone with it, however many
  // add() accepted.
  EXPECT_EQ(index.indexedCount(), 2U);

  opened.reset();
  // The disk is still full at this point: opening and searching must work without room to write.
  SearchIndex reopened(path, options);
  EXPECT_EQ(reopened.opening(), SearchIndex::Opening::Opened);
  EXPECT_THAT(Found(reopened, "маяк"), ::testing::UnorderedElementsAre(0, 1));
}

// The same with several writers at once: the first to meet the full disk stops them all, and the
// counts say what is committed.
void FillTheDiskFromSeveralWriters(const std::filesystem::path& path, IndexSet::Options options, void (*limit)()) {
  // Replaces any number the caller has set; the other options stay as given.
  options.shards = 3;
  std::optional<IndexSet> opened(std::in_place, path, options);
  IndexSet& set = *opened;
  ASSERT_TRUE(set.usable());
  ASSERT_TRUE(IndexAll(set, Committed()));
  limit();
  const DistinctLibrary library(400, 2000);
  // At about 18,000 bytes a book, the third one takes a batch past 40,000, so the writers commit
  // often.
  BackgroundIndexer indexer(set, library.unpack(), Writers(40000));
  indexer.start(library.list);
  indexer.wait();
  const IndexingProgress progress = indexer.progress();
  ASSERT_EQ(progress.status, WriteStatus::DiskFull) << "after " << progress.done << " books";
  EXPECT_THAT(progress.error, ::testing::HasSubstr("Нет места на диске"));
  // The library begins with the two books already committed, which leaves 398 of 400.
  EXPECT_EQ(progress.total, 398U);
  // Books that were in an unfinished transaction when the disk filled must not be reported as
  // done.
  EXPECT_EQ(progress.done + 2, set.indexedCount());
  // A book that could not be written is not marked as failed, so a later run can still take it.
  EXPECT_EQ(set.failedCount(), 0U);
  EXPECT_THAT(Found(set, "маяк"), ::testing::UnorderedElementsAre(0, 1));

  opened.reset();
  IndexSet reopened(path, options);
  EXPECT_TRUE(reopened.usable());
  EXPECT_THAT(reopened.message(), IsEmpty());
  EXPECT_EQ(reopened.indexedCount(), progress.done + 2);
  EXPECT_THAT(Found(reopened, "маяк"), ::testing::UnorderedElementsAre(0, 1));
}

TEST_F(FullDisk, StopsEveryWriterOfASetAndSearchGoesOnOverWhatIsCommitted) {
  // A lambda without captures turns into the plain function pointer that the helper takes.
  FillTheDiskFromSeveralWriters(folder / "disc.index", IndexSet::Options{}, [] {});
}

TEST(FullDiskSeam, StopsEveryWriterOfASetAndSearchGoesOnOverWhatIsCommitted) {
  RegisterFullDiskVfs();
  TempDir dir;
  IndexSet::Options options;
  options.files.vfs = kFullDiskVfs;
  // The three files draw on these 524,288 bytes together, so any of the writers may be the first
  // to be refused.
  FillTheDiskFromSeveralWriters(dir.path() / "disc.index", options, [] { SetWriteBudget(512 * 1024); });
  // Reached even if an ASSERT in the helper fails, since that leaves the helper only. Without it
  // the next test on this file system would start with the budget already spent.
  SetWriteBudget(-1);
}

TEST_F(FullDisk, StopsIndexingWithOneErrorAndSearchGoesOnOverWhatIsCommitted) {
  FillTheDisk((folder / "disc.sqlite").string(), SearchIndex::Options{}, [] {});
}

TEST(FullDiskSeam, StopsIndexingWithOneErrorAndSearchGoesOnOverWhatIsCommitted) {
  RegisterFullDiskVfs();
  TempDir dir;
  SearchIndex::Options options;
  options.vfs = kFullDiskVfs;
  // The budget starts with the call inside the helper, so creating the index and committing the
  // first two books are not charged to it.
  FillTheDisk(dir.file("disc.sqlite"), options, [] { SetWriteBudget(512 * 1024); });
  SetWriteBudget(-1);
}

}  // namespace
