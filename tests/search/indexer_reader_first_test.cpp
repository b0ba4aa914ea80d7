#include "platform/reader_first.h"
#include "search/background_indexer.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A disc's index in `files` files and `count` books to put in it, each unpacked from `texts`.
struct Disc {
  Disc(int count, unsigned files) : index(dir.path() / "disc.index", InFiles(files)) {
    for (int i = 0; i < count; ++i) {
      FixtureBook book = Book(i, "Это том" + std::to_string(i) + " и общее слово.");
      texts[i] = book.text;
      books.push_back(book.book);
    }
  }
  std::optional<std::string> unpack(const IndexedBook& book) const { return texts.at(book.record); }

  TempDir dir;
  IndexSet index;
  std::map<std::int32_t, std::string> texts;
  std::vector<IndexedBook> books;
};

BackgroundIndexer::Options OnThreads(unsigned threads) {
  BackgroundIndexer::Options options;
  options.threads = threads;
  options.batchBytes = 1;  // a commit after every book
  return options;
}

// Until `count` threads wait for the reader, or a long time has passed.
bool WaitForWaiting(std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (ReaderFirst::waiting() < count) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(IndexerGivesWayToReading, NoBookIsUnpackedWhileABookIsOpenedAndAllAreOnceItIsPainted) {
  Disc disc(40, 2);
  std::atomic<int> unpacked{0};
  BackgroundIndexer indexer(disc.index, [&](const IndexedBook& book) -> std::optional<std::string> {
    unpacked.fetch_add(1);
    return disc.unpack(book);
  }, OnThreads(3));
  ReaderFirst::Hold opening = ReaderFirst::take(1h);
  indexer.start(disc.books);
  ASSERT_TRUE(WaitForWaiting(3));  // every unpacking thread stands at the reader's turn
  EXPECT_EQ(unpacked.load(), 0);
  EXPECT_EQ(indexer.progress().done, 0U);
  EXPECT_FALSE(indexer.progress().finished);
  opening.release();
  indexer.wait();
  EXPECT_EQ(indexer.progress().status, WriteStatus::Ok) << indexer.progress().error;
  EXPECT_EQ(indexer.progress().done, 40U);
  EXPECT_EQ(disc.index.indexedCount(), 40U);
}

// A book opened while the indexer is inside a book: what it unpacked waits to be tokenised and
// written until the opened book is painted.
TEST(IndexerGivesWayToReading, ABookOpenedDuringAnUnpackingHoldsItsTokensAndWrites) {
  Disc disc(3, 1);
  std::mutex mutex;
  std::optional<ReaderFirst::Hold> opening;
  BackgroundIndexer indexer(disc.index, [&](const IndexedBook& book) -> std::optional<std::string> {
    std::lock_guard lock(mutex);
    if (!opening) {
      opening = ReaderFirst::take(1h);  // the reader chose a book just now
    }
    return disc.unpack(book);
  }, OnThreads(1));
  indexer.start(disc.books);
  ASSERT_TRUE(WaitForWaiting(1));
  EXPECT_EQ(indexer.progress().done, 0U);
  EXPECT_EQ(disc.index.indexedCount(), 0U);
  {
    std::lock_guard lock(mutex);
    opening->release();
  }
  indexer.wait();
  EXPECT_EQ(indexer.progress().done, 3U);
  EXPECT_EQ(disc.index.indexedCount(), 3U);
}

TEST(IndexerGivesWayToReading, AHoldNeverLetGoEndsOnItsOwn) {
  Disc disc(10, 2);
  BackgroundIndexer indexer(disc.index, [&](const IndexedBook& book) {
    return disc.unpack(book);
  }, OnThreads(2));
  const ReaderFirst::Hold forgotten = ReaderFirst::take(30ms);
  indexer.start(disc.books);
  indexer.wait();
  EXPECT_TRUE(forgotten.holding());
  EXPECT_FALSE(ReaderFirst::held());
  EXPECT_EQ(indexer.progress().done, 10U);
}

TEST(IndexerGivesWayToReading, StoppingDoesNotWaitForTheReader) {
  Disc disc(10, 2);
  BackgroundIndexer indexer(disc.index, [&](const IndexedBook& book) {
    return disc.unpack(book);
  }, OnThreads(2));
  const ReaderFirst::Hold opening = ReaderFirst::take(1h);
  indexer.start(disc.books);
  ASSERT_TRUE(WaitForWaiting(2));
  indexer.stop();
  indexer.wait();  // an hour's hold would keep this from returning
  EXPECT_TRUE(indexer.progress().finished);
  EXPECT_EQ(indexer.progress().done, 0U);
  EXPECT_TRUE(ReaderFirst::held());
}

// Every book is written and the files are merging when the reader opens a book: the merge waits
// for its paint, and ends once it is painted.
TEST(IndexerGivesWayToReading, AMergeWaitsForABookBeingOpened) {
  Disc disc(30, 1);
  std::optional<ReaderFirst::Hold> opening;
  std::mutex mutex;
  BackgroundIndexer::Options options = OnThreads(2);
  options.mergeStarts = [&] {
    std::lock_guard lock(mutex);
    if (!opening) {
      opening = ReaderFirst::take(1h);
    }
  };
  BackgroundIndexer indexer(disc.index, [&](const IndexedBook& book) {
    return disc.unpack(book);
  }, options);
  indexer.start(disc.books);
  ASSERT_TRUE(WaitForWaiting(1));  // only a merge is left to wait
  EXPECT_EQ(indexer.progress().done, 30U);
  EXPECT_FALSE(indexer.progress().finished);
  {
    std::lock_guard lock(mutex);
    opening->release();
  }
  indexer.wait();
  EXPECT_TRUE(indexer.progress().finished);
  EXPECT_EQ(indexer.progress().status, WriteStatus::Ok) << indexer.progress().error;
  EXPECT_EQ(disc.index.indexedCount(), 30U);
}

}  // namespace
