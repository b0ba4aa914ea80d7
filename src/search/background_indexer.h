#pragma once

#include "search/index_set.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Gives a book's text in code page 1251, or nothing when its archive cannot be read; it may note
// in the book the code page it read the text in. Called on the indexer's threads, several at once.
using UnpackBook = std::function<std::optional<std::string>(IndexedBook&)>;

struct IndexingProgress {
  std::size_t total = 0;  // the books this run indexes
  std::size_t done = 0;   // committed or waiting in the open transaction, failed ones included
  std::size_t failed = 0;
  bool finished = false;
  WriteStatus status = WriteStatus::Ok;
  std::string error;  // UTF-8, when status is not Ok
};

// Brings a disc's index up to its list of books: unpacks and tokenises on several threads and
// writes each file of the set on a thread of its own, all at low priority, each committing every
// batchBytes of its text. A fault of one file (a full disk) stops them all. Stopping commits what
// is written and ends at once; the next run goes on with the books still missing.
class BackgroundIndexer {
 public:
  struct Options {
    unsigned threads = 0;  // 0: one per core
    std::size_t batchBytes = std::size_t{64} << 20;
    bool lowPriority = true;
    bool merge = true;  // each file's segments into one once every book is written
    std::function<void()> mergeStarts;  // a test's look at the moment a file's merge begins
  };

  BackgroundIndexer(IndexSet& index, UnpackBook unpack);
  BackgroundIndexer(IndexSet& index, UnpackBook unpack, Options options);
  ~BackgroundIndexer();
  BackgroundIndexer(const BackgroundIndexer&) = delete;
  BackgroundIndexer& operator=(const BackgroundIndexer&) = delete;

  // The whole list of the disc: books it no longer has leave the index.
  void start(std::vector<IndexedBook> books);
  void pause();
  void resume();
  void stop();
  void wait();
  IndexingProgress progress() const;

 private:
  struct Item;
  // The books waiting for one file's writer.
  struct Queue {
    std::vector<Item*> ready;
  };
  void work();
  void run(std::vector<IndexedBook> all);
  // Writes one file's books until the work ends; its status, and what it had not committed then.
  WriteStatus write(std::size_t shard);
  void finish(WriteStatus status, const std::string& error);

  IndexSet& m_index;
  UnpackBook m_unpack;
  Options m_options;
  std::vector<IndexedBook> m_books;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Queue> m_queues;  // one for each file
  std::size_t m_readyLimit = 0;  // books waiting for each writer
  std::size_t m_next = 0;
  std::size_t m_working = 0;
  bool m_listed = false;
  bool m_paused = false;
  bool m_stopping = false;
  IndexingProgress m_progress;

  std::thread m_runner;
  std::vector<std::thread> m_workers;
  std::vector<std::thread> m_writers;
};
