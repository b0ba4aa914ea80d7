/*
 * Brings the index up to date with one coordinating thread, a pool of workers and one writer for
 * each index file. The coordinator opens a transaction on each file, drops the books no longer
 * listed and works out which are missing. Workers claim those by a shared counter, unpack and
 * tokenise them, and queue them for the writer of their file, which adds and commits them. While
 * the threads run, one mutex guards the counters, flags, queues and progress, and one condition
 * variable carries the wake-ups. The stop flag ends each wait, also after a writer's fault.
 */
#include "search/background_indexer.h"

#include "platform/reader_first.h"
#include "search/russian_tokenizer.h"
#include "search/token_stream.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <memory>

// One book on its way from a worker to a writer. A queue holds it as a raw pointer that owns it:
// the worker releases it into the queue, the writer takes it back into a unique_ptr, and run()
// deletes what a stop left behind.
struct BackgroundIndexer::Item {
  IndexedBook book;
  bool unpacked = false;
  std::size_t textBytes = 0;
  TokenStream tokens;
};

BackgroundIndexer::BackgroundIndexer(IndexSet& index, UnpackBook unpack)
    : BackgroundIndexer(index, std::move(unpack), Options{}) {}

BackgroundIndexer::BackgroundIndexer(IndexSet& index, UnpackBook unpack, Options options)
    : m_index(index), m_unpack(std::move(unpack)), m_options(options) {
  // hardware_concurrency() may give 0 when it cannot tell, and without a worker the writers would
  // wait for books that never come.
  if (m_options.threads == 0) {
    m_options.threads = std::max(1U, std::thread::hardware_concurrency());
  }
}

BackgroundIndexer::~BackgroundIndexer() {
  stop();
  wait();
}

void BackgroundIndexer::start(std::vector<IndexedBook> books) {
  // Blocks until an earlier run is over, for assigning to a joinable std::thread would end the
  // program; call stop() first to cut that run short.
  wait();
  {
    std::lock_guard lock(m_mutex);
    m_progress = IndexingProgress{};
    m_next = 0;
    m_listed = false;
    m_stopping = false;
    // Bounds the books held in memory: 8 threads and 4 files give 4 waiting for each writer, while
    // 4 threads and 8 files would give 1 and are raised to 2.
    m_readyLimit = std::max<std::size_t>(2, 2 * m_options.threads / std::max<std::size_t>(m_index.shardCount(), 1));
  }
  m_runner = std::thread([this, all = std::move(books)]() mutable { run(std::move(all)); });
}

// m_paused outlasts a run: start() does not clear it, so a run started while paused waits for
// resume().
void BackgroundIndexer::pause() {
  std::lock_guard lock(m_mutex);
  m_paused = true;
  m_changed.notify_all();
}

void BackgroundIndexer::resume() {
  std::lock_guard lock(m_mutex);
  m_paused = false;
  m_changed.notify_all();
}

void BackgroundIndexer::stop() {
  std::lock_guard lock(m_mutex);
  m_stopping = true;
  m_changed.notify_all();
}

void BackgroundIndexer::wait() {
  if (m_runner.joinable()) {
    m_runner.join();
  }
}

IndexingProgress BackgroundIndexer::progress() const {
  std::lock_guard lock(m_mutex);
  return m_progress;
}

namespace {

void LowerThisThread() {
  // Linux gives each thread a nice value of its own; reading a book must not wait for these.
  setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 15);
}

}  // namespace

void BackgroundIndexer::work() {
  if (m_options.lowPriority) {
    LowerThisThread();
  }
  RussianTokenizer tokenizer;
  // Takes m_mutex, which is not recursive, so it may be called only where this thread does not
  // hold the lock.
  const auto stopping = [this] {
    std::lock_guard lock(m_mutex);
    return m_stopping;
  };
  for (;;) {
    ReaderFirst::yield(stopping);
    std::size_t index = 0;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [&] { return m_stopping || !m_paused; });
      if (m_stopping || m_next >= m_books.size()) {
        break;
      }
      // Claiming a book and counting it as in work happen under one lock, so a writer never sees
      // the list used up while a book is still on its way.
      index = m_next++;
      ++m_working;
    }
    auto item = std::make_unique<Item>();
    item->book = m_books[index];
    try {
      std::optional<std::string> text = m_unpack(item->book);
      if (text.has_value()) {
        item->unpacked = true;
        item->textBytes = text->size();
        ReaderFirst::yield(stopping);  // a book opened while this one was unpacked
        item->tokens.fill(tokenizer, *text);
      }
    } catch (const std::exception&) {
      // One unreadable book does not end the run: it goes on to the writer, which records it as
      // failed. This also undoes the flag when filling the tokens threw after it was set.
      item->unpacked = false;
    }
    std::vector<Item*>& ready = m_queues[m_index.shardOf(item->book.record)].ready;
    std::unique_lock lock(m_mutex);
    // The book still counts in m_working while it waits for room, so its writer does not finish
    // early.
    m_changed.wait(lock, [&] { return m_stopping || ready.size() < m_readyLimit; });
    --m_working;
    if (!m_stopping) {
      ready.push_back(item.release());
    }
    m_changed.notify_all();
  }
  std::lock_guard lock(m_mutex);
  m_changed.notify_all();
}

void BackgroundIndexer::finish(WriteStatus status, const std::string& error) {
  std::lock_guard lock(m_mutex);
  m_progress.finished = true;
  // The first fault stays: the Ok that run() passes at the end does not cover a writer's error.
  if (m_progress.status == WriteStatus::Ok) {
    m_progress.status = status;
    m_progress.error = error;
  }
  m_stopping = true;
  m_changed.notify_all();
}

void BackgroundIndexer::run(std::vector<IndexedBook> all) {
  const std::size_t shards = m_index.shardCount();
  std::vector<std::vector<IndexedBook>> parts(shards);
  for (const IndexedBook& book : all) {
    parts[m_index.shardOf(book.record)].push_back(book);
  }
  WriteStatus status = m_index.usable() ? WriteStatus::Ok : WriteStatus::Failed;
  std::string error = m_index.message();
  // The transaction begun here stays open after keepOnly(), and the writer adds its first books in
  // it.
  for (std::size_t i = 0; i < shards && status == WriteStatus::Ok; ++i) {
    SearchIndex& shard = m_index.shard(i);
    status = shard.begin();
    if (status == WriteStatus::Ok) {
      status = shard.keepOnly(parts[i]);
    }
    error = shard.writeError();
  }
  if (status == WriteStatus::NotWriter) {
    error = "Индекс для поиска строит другая копия программы";
  }
  if (status != WriteStatus::Ok) {
    for (std::size_t i = 0; i < shards; ++i) {
      m_index.shard(i).rollback();
    }
    finish(status, error);
    return;
  }
  m_books = m_index.booksToIndex(all);
  m_queues.assign(shards, Queue{});
  {
    std::lock_guard lock(m_mutex);
    m_progress.total = m_books.size();
    m_listed = true;
  }
  for (unsigned i = 0; i < m_options.threads; ++i) {
    m_workers.emplace_back([this] { work(); });
  }
  for (std::size_t i = 0; i < shards; ++i) {
    m_writers.emplace_back([this, i] { write(i); });
  }
  for (std::thread& writer : m_writers) {
    writer.join();
  }
  m_writers.clear();
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
  }
  for (std::thread& worker : m_workers) {
    worker.join();
  }
  m_workers.clear();
  for (Queue& queue : m_queues) {
    for (Item* item : queue.ready) {
      delete item;
    }
  }
  m_queues.clear();
  finish(WriteStatus::Ok, {});
}

WriteStatus BackgroundIndexer::write(std::size_t shard) {
  if (m_options.lowPriority) {
    LowerThisThread();  // as many writers as files: together they would take cores from the reader
  }
  SearchIndex& index = m_index.shard(shard);
  std::vector<Item*>& ready = m_queues[shard].ready;
  const auto stopping = [this] {
    std::lock_guard lock(m_mutex);
    return m_stopping;
  };
  WriteStatus status = WriteStatus::Ok;
  std::size_t batch = 0;
  std::size_t uncommitted = 0;
  std::size_t uncommittedFailed = 0;
  bool allWritten = false;
  for (;;) {
    std::unique_ptr<Item> item;
    bool commitNow = false;
    {
      std::unique_lock lock(m_mutex);
      const auto allTaken = [&] { return m_next >= m_books.size() && m_working == 0; };
      m_changed.wait(lock, [&] { return m_stopping || !ready.empty() || allTaken() || m_paused; });
      // A pause lets the queued books be written, commits them, and then sleeps until resume() or
      // stop().
      if (m_paused && !m_stopping && ready.empty()) {
        commitNow = batch > 0;
        if (!commitNow) {
          m_changed.wait(lock, [&] { return m_stopping || !m_paused; });
          continue;
        }
      } else if (m_stopping || (ready.empty() && allTaken())) {
        allWritten = !m_stopping;
        break;
      } else {
        // The newest first, so books are not written in the order of the list.
        item.reset(ready.back());
        ready.pop_back();
        m_changed.notify_all();
      }
    }
    // Writing takes the disc and memory from a book being opened: each book and commit waits.
    ReaderFirst::yield(stopping);
    if (item != nullptr) {
      status = item->unpacked ? index.add(item->book, item->tokens) : index.addFailed(item->book);
      // A failed or empty book counts as 1 byte, so that batch > 0 means there is something to
      // commit.
      batch += item->unpacked ? std::max<std::size_t>(item->textBytes, 1) : std::size_t{1};
      if (status == WriteStatus::Ok) {
        std::lock_guard lock(m_mutex);
        ++m_progress.done;
        m_progress.failed += item->unpacked ? std::size_t{0} : std::size_t{1};
      }
      ++uncommitted;
      uncommittedFailed += item->unpacked ? std::size_t{0} : std::size_t{1};
      commitNow = batch >= m_options.batchBytes;
    }
    if (status == WriteStatus::Ok && commitNow) {
      // The commit closes the transaction, so a new one is begun at once for the next books.
      status = index.commit();
      if (status == WriteStatus::Ok) {
        uncommitted = uncommittedFailed = 0;
        status = index.begin();
      }
      batch = 0;
    }
    if (status != WriteStatus::Ok) {
      break;
    }
  }
  // Reached on a stop too, which keeps the books written so far.
  if (status == WriteStatus::Ok) {
    status = index.commit();
  }
  if (status == WriteStatus::Ok) {
    status = index.checkpoint();
  }
  if (status == WriteStatus::Ok && allWritten && m_options.merge) {
    // The disc is indexed: its file merged into one segment is smaller. Quitting stops it.
    if (m_options.mergeStarts) {
      m_options.mergeStarts();
    }
    // A merge takes seconds of the disc: it gives way to a book being opened as each book does.
    status = index.optimize([&stopping] {
      ReaderFirst::yield(stopping);
      return stopping();
    });
  }
  if (status != WriteStatus::Ok) {
    // The failed transaction took its books with it, and the other files' writers stop too.
    std::lock_guard lock(m_mutex);
    m_progress.done -= std::min(m_progress.done, uncommitted);
    m_progress.failed -= std::min(m_progress.failed, uncommittedFailed);
    if (m_progress.status == WriteStatus::Ok) {
      m_progress.status = status;
      m_progress.error = index.writeError();
    }
    m_stopping = true;
    m_changed.notify_all();
  }
  return status;
}
