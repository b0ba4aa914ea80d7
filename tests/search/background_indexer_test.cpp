/*
 * Runs the background indexer over made-up books and compares its progress counts with what the
 * index then holds. StandInDisc supplies the book list and the unpacking callback, which the
 * indexer calls from its own threads; its counter shows whether books were unpacked at all. The
 * tests cover a full run, a stop followed by a second run, a pause, and an index opened without
 * the write lock. The counts are read after wait(), except where a test watches a run in progress.
 */
#include "search/background_indexer.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A library of `count` books; book i holds the word "том<i>" once, "общее" in every book, and
// the books whose record is a multiple of 7 cannot be unpacked.
struct StandInDisc {
  // Texts are keyed by i and looked up by the book's record, so the two have to be the same
  // number.
  explicit StandInDisc(int count) {
    for (int i = 0; i < count; ++i) {
      FixtureBook book = Book(i, "Это том" + std::to_string(i) + " и общее слово. Книга читается легко.");
      texts[i] = book.text;
      list.push_back(book.book);
    }
  }
  std::optional<std::string> textOf(const IndexedBook& book) const {
    // Record 0 is a multiple of 7 as well, so the first book fails.
    if (book.record % 7 == 0) {
      return std::nullopt;
    }
    return texts.at(book.record);
  }
  // The callback keeps a pointer to this disc, which must outlive the indexer. Threads may call it
  // together: the map is only read and the counter is atomic. The count goes up before the text is
  // looked up, so failed books are counted too.
  UnpackBook unpack() {
    return [this](const IndexedBook& book) {
      unpacked.fetch_add(1);
      return textOf(book);
    };
  }
  std::map<std::int32_t, std::string> texts;
  std::vector<IndexedBook> list;
  std::atomic<int> unpacked{0};
};

// The default batch of 64 MiB is far more than these short texts fill; a small value such as 2000
// forces many commits.
BackgroundIndexer::Options OnThreads(unsigned threads, std::size_t batchBytes = std::size_t{64} << 20) {
  BackgroundIndexer::Options options;
  options.threads = threads;
  options.batchBytes = batchBytes;
  return options;
}

TEST(BackgroundIndexer, IndexesEveryBookOnSeveralThreadsAndCountsTheFailedOnes) {
  TempDir dir;
  IndexSet index(dir.path() / "disc.index", InFiles(3));
  StandInDisc disc(200);
  BackgroundIndexer indexer(index, disc.unpack(), OnThreads(4, 2000));  // many transactions
  indexer.start(disc.list);
  indexer.wait();
  const IndexingProgress progress = indexer.progress();
  EXPECT_TRUE(progress.finished);
  EXPECT_EQ(progress.status, WriteStatus::Ok) << progress.error;
  EXPECT_EQ(progress.total, 200U);
  EXPECT_EQ(progress.done, 200U);
  // 196 is 7 * 28, which with record 0 makes 29 failures, and 200 - 29 leaves 171 indexed.
  EXPECT_EQ(progress.failed, 29U);  // 0, 7, ..., 196
  EXPECT_EQ(index.indexedCount(), 171U);
  EXPECT_EQ(index.failedCount(), 29U);
  EXPECT_THAT(Found(index, "том5"), ElementsAre(5));
  EXPECT_THAT(Found(index, "том7"), IsEmpty());
  // The texts hold "общее"; the search asks for another form of the same word.
  EXPECT_EQ(Found(index, "общего").size(), 171U);
  // Each book in its own file.
  for (std::size_t i = 0; i < index.shardCount(); ++i) {
    for (const std::int32_t record : Found(index.shard(i), "общего")) {
      EXPECT_EQ(index.shardOf(record), i) << record;
    }
    // 171 books over three files are 57 each when spread evenly.
    EXPECT_GT(index.shard(i).indexedCount(), 50U);
  }

  // A second run over the same list has nothing to do.
  disc.unpacked = 0;
  // The total counts what is still to be done. It is 0 although 29 books failed, so a recorded
  // failure is not tried again.
  indexer.start(disc.list);
  indexer.wait();
  EXPECT_EQ(indexer.progress().total, 0U);
  EXPECT_EQ(disc.unpacked.load(), 0);
}

TEST(BackgroundIndexer, StopKeepsWhatIsWrittenAndTheNextRunGoesOn) {
  TempDir dir;
  StandInDisc disc(300);
  std::mutex gate;
  std::atomic<int> seen{0};
  UnpackBook slow = [&](const IndexedBook& book) -> std::optional<std::string> {
    // fetch_add gives the value before the addition, so calls 0 to 49 pass freely and the later
    // ones wait at the gate. That leaves ten books more than the 40 the test waits for.
    if (seen.fetch_add(1) >= 50) {
      std::lock_guard lock(gate);  // held by the test: the rest wait here
    }
    return disc.textOf(book);
  };
  std::size_t first = 0;
  {
    IndexSet index(dir.path() / "disc.index", InFiles(4));
    BackgroundIndexer indexer(index, slow, OnThreads(3, 500));
    // Taken before the start, so that no book beyond the first 50 can slip through.
    std::unique_lock hold(gate);
    indexer.start(disc.list);
    while (indexer.progress().done < 40) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stop comes before the gate opens; the other way round the threads could finish the list
    // first. They are still blocked here, so stop() must return without waiting for them, and
    // wait() does the waiting.
    indexer.stop();
    hold.unlock();
    indexer.wait();
    first = indexer.progress().done;
    EXPECT_EQ(indexer.progress().status, WriteStatus::Ok);
    EXPECT_GE(first, 40U);
    EXPECT_LT(first, 300U);
  }
  IndexSet index(dir.path() / "disc.index", InFiles(2));  // the recorded number counts
  ASSERT_EQ(index.shardCount(), 4U);
  // Whatever the stopped run reported as done is in the files, failed books included.
  EXPECT_EQ(index.indexedCount() + index.failedCount(), first);
  BackgroundIndexer indexer(index, disc.unpack());
  indexer.start(disc.list);
  indexer.wait();
  EXPECT_EQ(indexer.progress().total, 300U - first);
  EXPECT_EQ(index.indexedCount() + index.failedCount(), 300U);
}

TEST(BackgroundIndexer, PauseHoldsTheWorkUntilResumed) {
  TempDir dir;
  IndexSet index(dir.path() / "disc.index", InFiles(3));
  StandInDisc disc(100);
  BackgroundIndexer indexer(index, disc.unpack(), OnThreads(2));
  // Paused before the start, so there is no moment in which a thread could take a book.
  indexer.pause();
  indexer.start(disc.list);
  // While paused no book is unpacked, however long it waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(disc.unpacked.load(), 0);
  EXPECT_FALSE(indexer.progress().finished);
  indexer.resume();
  indexer.wait();
  // Done includes the 15 books that fail, 0 to 98 in steps of 7.
  EXPECT_EQ(indexer.progress().done, 100U);
}

TEST(BackgroundIndexer, ACopyThatDoesNotHoldTheLockDoesNotIndex) {
  TempDir dir;
  IndexSet writer(dir.path() / "disc.index");
  IndexSet reader(dir.path() / "disc.index");
  // The lock went to the index opened first, even though both are in one process; without that the
  // rest would test an ordinary run.
  ASSERT_FALSE(reader.isWriter());
  StandInDisc disc(10);
  BackgroundIndexer indexer(reader, disc.unpack());
  indexer.start(disc.list);
  indexer.wait();
  EXPECT_EQ(indexer.progress().status, WriteStatus::NotWriter);
  EXPECT_EQ(disc.unpacked.load(), 0);
}

}  // namespace
