/*
 * Runs one pool job for each book, which leaves its result in a State that the job, EarlyBooks and
 * the Book handed out share by pointer. The job publishes the archive's location first, then the
 * result together with the ended flag, and wakes the waiters after each. A Book then moves the
 * result out, by waiting for it or by taking it once the job has ended. Destroying a Book only
 * asks its job to stop, while destroying EarlyBooks also waits until every job has ended.
 */
#include "app/early_books.h"

#include "catalogue/book_table.h"
#include "catalogue/text_dbase.h"
#include "platform/cancel_signal.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "platform/reader_first.h"
#include "retrieval/book_extraction.h"
#include "ui_base/work_pool.h"
#include "view/book_view.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

struct EarlyBooks::State {
  // Set before the job is queued and only read afterwards, so it needs no lock.
  Request request;
  CancelSignal cancel;
  std::mutex lock;
  std::condition_variable changed;
  bool taken = false;  // the window's thread's own
  // Under the lock:
  std::optional<BookArchiveLocation> archive;  // once located
  std::optional<Ready> ready;
  // Set after a failure or a cancel too, with ready left empty.
  bool ended = false;
  // The bar as the work has moved it, and whoever shows it now.
  ProgressSeam* shownOn = nullptr;
  bool barOpen = false;
  std::string caption;
  int low = 0;
  int high = 0;
  long long advanced = 0;
};

namespace {

using State = EarlyBooks::State;

// The work's bar, kept as it moves and passed on to whoever waits for the work, from where it
// stands when they begin to.
class KeptProgress final : public ProgressSeam {
 public:
  explicit KeptProgress(State& state) : m_state(state) {}
  void open(std::string_view caption, int low, int high) override {
    // Held while the call is passed on as well, so that wait cannot clear shownOn and return while
    // its bar is still in use here.
    const std::lock_guard hold(m_state.lock);
    m_state.barOpen = true;
    m_state.caption = caption;
    m_state.low = low;
    m_state.high = high;
    m_state.advanced = 0;
    if (m_state.shownOn != nullptr) {
      m_state.shownOn->open(caption, low, high);
    }
  }
  void advance(int delta) override {
    const std::lock_guard hold(m_state.lock);
    m_state.advanced += delta;
    if (m_state.shownOn != nullptr) {
      m_state.shownOn->advance(delta);
    }
  }
  void close() override {
    const std::lock_guard hold(m_state.lock);
    m_state.barOpen = false;
    if (m_state.shownOn != nullptr) {
      m_state.shownOn->close();
    }
  }

 private:
  State& m_state;
};

bool SameArchive(const BookArchiveLocation& a, const BookArchiveLocation& b) {
  return a.drivePath == b.drivePath && a.filePath == b.filePath && a.image == b.image && a.imageEntry == b.imageEntry;
}

// The record as the book table will give it, read from the file on its own; nothing when the
// file holds no such record.
std::optional<BookRecord> ReadRecord(const CatalogueFile& catalogue, std::int32_t recordIndex, std::string& storage) {
  Text_DBase file;
  // A negative index is refused before the file is opened; with 5 records, index 4 passes and 5
  // does not.
  if (recordIndex < 0 || file.open(catalogue.path.c_str(), catalogue.window) <= recordIndex) {
    return std::nullopt;
  }
  return BookTable::DecodeRecord(file.recordBytes(recordIndex), recordIndex, storage);
}

void MakeReady(State& state, const CatalogueFile& catalogue, char drive, const DriveTable& drives,
               const EarlyBooks::ArchiveBytesSource& bytes) {
  // Indexing gives way to it as to an opening.
  ReaderFirst::Hold readerFirst = ReaderFirst::take();
  std::optional<EarlyBooks::Ready> ready;
  std::string storage;
  const std::optional<BookRecord> book = ReadRecord(catalogue, state.request.recordIndex, storage);
  SilentMessages messages;
  std::optional<BookArchiveLocation> archive;
  if (book) {
    archive = LocateBookArchive(*book, drive, drives, messages);
  }
  if (archive) {
    {
      // Published before the long unpacking, so that a waiter who wants another archive can give
      // up at once.
      const std::lock_guard hold(state.lock);
      state.archive = archive;
    }
    state.changed.notify_all();
    // It takes the state's lock at each step, so the extraction must run with that lock free.
    KeptProgress progress(state);
    std::optional<std::string> file = ExtractBookText(*archive, bytes(*archive), messages, progress, &state.cancel);
    if (file && !state.cancel.requested()) {
      EarlyBooks::Ready made{DecodeBook(std::make_shared<const std::string>(std::move(*file)), state.request.codePage),
                             {}};
      // For another layout the display stays empty.
      if (state.request.layout == BookLayout::Paragraphs) {
        made.display = CBookView::prepareParagraphs(made.text.text, made.text.characters);
      }
      ready = std::move(made);
    }
  }
  {
    const std::lock_guard hold(state.lock);
    // Book's destructor requests the cancel before it takes this lock: either the cancel is seen
    // here and nothing is stored, or the result is stored first and the destructor removes it.
    if (!state.cancel.requested()) {
      state.ready = std::move(ready);
    }
    state.ended = true;
  }
  state.changed.notify_all();
}

// Under the state's lock.
std::optional<EarlyBooks::Ready> TakeReady(State& state) {
  std::optional<EarlyBooks::Ready> ready = std::move(state.ready);
  // An optional moved from still holds a value; without the reset a second take would hand out an
  // emptied book.
  state.ready.reset();
  return ready;
}

}  // namespace

EarlyBooks::~EarlyBooks() {
  // Every job is told to stop before the first wait, so that they wind down together.
  for (const std::shared_ptr<State>& state : m_books) {
    state->cancel.request();
  }
  // Books handed out stay in the list, so their jobs are waited for too.
  for (const std::shared_ptr<State>& state : m_books) {
    std::unique_lock hold(state->lock);
    state->changed.wait(hold, [&state] { return state->ended; });
  }
}

void EarlyBooks::start(const CatalogueFile& catalogue, const std::vector<Request>& books, char drive,
                       const DriveTable& drives, ArchiveBytesSource bytes) {
  for (const Request& request : books) {
    // Only the record counts: asked for twice in different code pages, a book is made ready in the
    // first. Once that work is taken, the record can be started again.
    const bool known = std::any_of(m_books.begin(), m_books.end(), [&request](const std::shared_ptr<State>& state) {
      return !state->taken && state->request.recordIndex == request.recordIndex;
    });
    if (known) {
      continue;
    }
    auto state = std::make_shared<State>();
    state->request = request;
    m_books.push_back(state);
    // At once: the reader waits for it.
    RunInWorkPoolNow([state, catalogue, drive, drives, bytes] { MakeReady(*state, catalogue, drive, drives, bytes); });
  }
}

std::unique_ptr<EarlyBooks::Book> EarlyBooks::take(const Request& book) {
  for (const std::shared_ptr<State>& state : m_books) {
    if (state->taken || state->request.recordIndex != book.recordIndex) {
      continue;
    }
    state->taken = true;
    // Made before the comparison, so that on a mismatch its destructor cancels the job and drops
    // the result.
    auto early = std::make_unique<Book>(state);
    if (state->request.codePage != book.codePage || state->request.layout != book.layout) {
      return nullptr;  // made for another page or layout: dropped
    }
    return early;
  }
  return nullptr;
}

EarlyBooks::Book::~Book() {
  m_state->cancel.request();
  // Outlives the lock's scope, so that a whole book's text is freed without holding up the job.
  std::optional<Ready> unused;
  {
    const std::lock_guard hold(m_state->lock);
    unused = std::move(m_state->ready);
    m_state->ready.reset();
  }
}

std::optional<EarlyBooks::Ready> EarlyBooks::Book::wait(const BookArchiveLocation& archive, ProgressSeam& progress,
                                                        const CancelSignal& cancel) {
  State& state = *m_state;
  std::unique_lock hold(state.lock);
  if (state.barOpen) {
    // Catches the new bar up: opened from 0 to 100 and moved by 10, 10 and 20, it gets open(0,
    // 100) and one advance(40). The lock is held until shownOn is set, so no step is lost or shown
    // twice.
    progress.open(state.caption, state.low, state.high);
    if (state.advanced > 0) {
      progress.advance(static_cast<int>(state.advanced));
    }
  }
  state.shownOn = &progress;
  // False while the archive is not yet located: the wait goes on until it is known.
  const auto otherArchive = [&state, &archive] { return state.archive && !SameArchive(*state.archive, archive); };
  // The operation's cancel has no wait of its own to end: it is looked at every few milliseconds.
  while (!state.ended && !otherArchive() && !cancel.requested()) {
    // Releases the lock meanwhile, without which the job could neither move the bar nor end.
    state.changed.wait_for(hold, std::chrono::milliseconds(5));
  }
  // The bar belongs to the caller and may be gone after the return.
  state.shownOn = nullptr;
  // A job that ended without locating an archive passes this test, and its empty result is
  // returned below.
  if (!state.ended || otherArchive()) {
    state.cancel.request();
    return std::nullopt;
  }
  return TakeReady(state);
}

bool EarlyBooks::Book::ended() const {
  const std::lock_guard hold(m_state->lock);
  return m_state->ended;
}

std::optional<EarlyBooks::Ready> EarlyBooks::Book::take(const BookArchiveLocation& archive) {
  State& state = *m_state;
  const std::lock_guard hold(state.lock);
  if (!state.ended || !state.archive || !SameArchive(*state.archive, archive)) {
    return std::nullopt;
  }
  return TakeReady(state);
}
