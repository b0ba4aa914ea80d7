#pragma once

#include "search/search_index.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Gives a book's text in code page 1251, or nothing when its archive cannot be read. Called on
// the indexer's threads, several at once.
using UnpackBook = std::function<std::optional<std::string>(const IndexedBook&)>;

struct IndexingProgress {
  std::size_t total = 0;  // the books this run indexes
  std::size_t done = 0;   // committed or waiting in the open transaction, failed ones included
  std::size_t failed = 0;
  bool finished = false;
  WriteStatus status = WriteStatus::Ok;
  std::string error;  // UTF-8, when status is not Ok
};

// Brings an index up to a disc's list of books: unpacks and tokenises on several threads at low
// priority and writes on one, committing every batchBytes of text. Stopping commits what is
// written and ends at once; the next run goes on with the books still missing.
class BackgroundIndexer {
 public:
  struct Options {
    unsigned threads = 0;  // 0: one per core
    std::size_t batchBytes = std::size_t{64} << 20;
    bool lowPriority = true;
  };

  BackgroundIndexer(SearchIndex& index, UnpackBook unpack);
  BackgroundIndexer(SearchIndex& index, UnpackBook unpack, Options options);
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
  void work();
  void write(std::vector<IndexedBook> all);
  void finish(WriteStatus status, const std::string& error);

  SearchIndex& m_index;
  UnpackBook m_unpack;
  Options m_options;
  std::vector<IndexedBook> m_books;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Item*> m_ready;
  std::size_t m_readyLimit = 0;
  std::size_t m_next = 0;
  std::size_t m_working = 0;
  bool m_listed = false;
  bool m_paused = false;
  bool m_stopping = false;
  IndexingProgress m_progress;

  std::thread m_writer;
  std::vector<std::thread> m_workers;
};
