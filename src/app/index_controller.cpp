#include "app/index_controller.h"

#include "app/book_code_page.h"
#include "app/drive_watch.h"

#include "catalogue/book_record.h"
#include "catalogue/book_table.h"
#include "discs/drive_files.h"
#include "platform/cancel_signal.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "platform/reader_first.h"
#include "retrieval/book_extraction.h"
#include "retrieval/disc_location.h"
#include "retrieval/genre_table.h"
#include "search/index_location.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <system_error>

namespace {

constexpr int kRefreshMs = 500;

const char* MarkerOf(int disc) { return disc == 2 ? "library.#02" : "library.#01"; }

// The letter that holds the disc, the chosen one first; 0 when none does.
char DriveOfDisc(int disc, const DriveTable& drives, char chosen) {
  if (drives.folder(chosen) && ReadDiscNumber(chosen, drives) == disc) {
    return chosen;
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter != chosen && drives.folder(letter) && ReadDiscNumber(letter, drives) == disc) {
      return letter;
    }
  }
  return 0;
}

// The archive as the index knows it: its drive path, its size and time where it lies now, and
// the code page the reader reads it in.
IndexedBook ListedBook(const BookRecord& book, char drive, const DriveTable& drives, std::optional<TextCodePage> page) {
  IndexedBook listed;
  listed.record = book.recordIndex;
  listed.codePage = page ? CodePageName(*page) : "";
  const std::optional<std::string_view> directory = FindGenreDirectory(book.genre());
  listed.archive = std::string{drive, ':', '\\'} + "RUSSIAN\\" + std::string(directory.value_or(book.genre())) + "\\" +
                   std::string(book.fileName()) + ".RAR";
  if (!directory) {
    return listed;
  }
  const DriveFile file = ResolveDriveFile(drives, AnsiToUtf8(listed.archive));
  struct stat status {};
  if (file.inImage()) {
    listed.size = static_cast<std::int64_t>(file.image->volume().entry(file.entry).size);
    if (const std::optional<std::string> image = DriveImagePath(drives, drive);
        image && ::stat(image->c_str(), &status) == 0) {
      listed.time = static_cast<std::int64_t>(status.st_mtime);
    }
  } else if (file.folderPath && ::stat(file.folderPath->c_str(), &status) == 0) {
    listed.size = static_cast<std::int64_t>(status.st_size);
    listed.time = static_cast<std::int64_t>(status.st_mtime);
  }
  return listed;
}

// The disc's part of the catalogue, so that a changed catalogue names another index file.
std::string CatalogueIdentity(const BookTable& table, int disc) {
  std::string identity;
  std::string texts;
  for (std::int32_t i = 0; i < table.count(); ++i) {
    const BookRecord book = table.decode(i, texts);  // every record once: none is kept
    if (IndexedOnDisc(book, disc)) {
      identity += std::to_string(book.recordIndex) + '\t' + std::string(book.genre()) + '\t' +
                  std::string(book.fileName()) + '\t' + std::to_string(book.size) + '\n';
    }
  }
  return identity;
}

// The indexing threads unpack one book at a time among themselves: a book the reader opens
// meanwhile shares the processors and the spare workers with one of theirs at most.
std::mutex& IndexingExtractionTurn() {
  static std::mutex turn;
  return turn;
}

}  // namespace

bool IndexedOnDisc(const BookRecord& book, int disc) { return book.disc == disc || (book.disc == 0 && disc == 1); }

std::optional<std::string> UnpackQuietly(const BookRecord& book, char drive, const DriveTable& drives,
                                         const CancelSignal* cancel, std::optional<TextCodePage> page,
                                         TextCodePage* readIn) {
  // Indexing runs where nobody watches: a message the extraction would show only counts the book
  // as failed.
  SilentMessages messages;
  NoProgress progress;
  const std::optional<BookArchiveLocation> archive = LocateBookArchive(book, drive, drives, messages);
  if (!archive) {
    return std::nullopt;
  }
  std::optional<std::string> file = ExtractBookText(*archive, messages, progress, cancel);
  if (!file) {
    return std::nullopt;
  }
  // What a book view shows of it.
  const DecodedBook decoded = DecodeBook(std::make_shared<const std::string>(std::move(*file)), page);
  if (readIn != nullptr) {
    *readIn = decoded.page;
  }
  return AnsiBookText(*decoded.text, *decoded.characters);
}

std::optional<std::string> UnpackForIndexing(const BookRecord& book, char drive, const DriveTable& drives,
                                             const CancelSignal* cancel, std::optional<TextCodePage> page,
                                             TextCodePage* readIn) {
  // A book being opened has the extraction first; one waiting for its turn here would follow it.
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->requested(); };
  ReaderFirst::yield(cancelled);
  const std::lock_guard turn(IndexingExtractionTurn());
  ReaderFirst::yield(cancelled);
  return UnpackQuietly(book, drive, drives, cancel, page, readIn);
}

struct IndexController::Disc {
  IndexedDisc where;
  std::size_t listed = 0;
  std::size_t before = 0;        // indexed (or failed) when this run began
  std::size_t failedBefore = 0;
  std::atomic<bool> gone{false};  // its disc left the drive while it was indexed
  bool relist = false;            // a book of it is to be read in another code page
  std::unique_ptr<IndexSet> index;
  std::unique_ptr<BackgroundIndexer> indexer;
};

IndexController::IndexController(QMainWindow& window, const SettingsReader& settings)
    : QObject(&window), m_window(window), m_settings(settings) {
  m_pane = new QLabel(window.statusBar());
  m_pane->setObjectName(QStringLiteral("indexingPane"));
  m_pane->hide();
  window.statusBar()->addPermanentWidget(m_pane);
  m_pauseAction = new QAction(QStringLiteral("&Приостановить индексацию"), this);
  m_pauseAction->setObjectName(QStringLiteral("pauseIndexing"));
  m_pauseAction->setCheckable(true);
  m_pauseAction->setStatusTip(QStringLiteral("Приостановить или продолжить индексацию книг"));
  connect(m_pauseAction, &QAction::toggled, this, &IndexController::setPaused);
  m_timer = new QTimer(this);
  m_timer->setInterval(kRefreshMs);
  connect(m_timer, &QTimer::timeout, this, &IndexController::refresh);
}

IndexController::~IndexController() { stop(); }

void IndexController::start(const BookTable& table, const DriveTable& drives, char chosenDrive) {
  if (started() || table.count() == 0) {
    return;
  }
  m_table = &table;
  {
    std::lock_guard lock(m_mutex);
    m_codePages = StoredCodePages(m_settings);
  }
  prepareAnew(drives, chosenDrive);
}

void IndexController::followDrives(std::function<DriveTable()> drives, std::function<char()> chosenDrive) {
  delete m_driveWatch;
  m_driveWatch = new DriveWatch(this);
  m_driveWatch->watchPlacesOf(drives());
  connect(m_driveWatch, &DriveWatch::changed, this, [this, drives = std::move(drives), chosenDrive = std::move(chosenDrive)] {
    // A disc mounted may have brought a drive of its own, whose place is watched from now on.
    discsChanged(drives(), chosenDrive());
  });
}

void IndexController::codePageChanged(std::int32_t record, const DriveTable& drives, char chosenDrive) {
  {
    std::lock_guard lock(m_mutex);
    if (const std::optional<TextCodePage> page = StoredCodePage(m_settings, record)) {
      m_codePages[record] = *page;
    } else {
      m_codePages.erase(record);
    }
    // Only the book's disc is listed again: listing reads every archive's size and time.
    const BookRecord* book = m_table != nullptr ? m_table->find(record) : nullptr;
    for (const auto& disc : m_discs) {
      disc->relist = disc->relist || (book != nullptr && IndexedOnDisc(*book, disc->where.disc));
    }
  }
  discsChanged(drives, chosenDrive);
}

std::optional<TextCodePage> IndexController::codePageOf(std::int32_t record) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_codePages.find(record);
  return found != m_codePages.end() ? std::optional(found->second) : std::nullopt;
}

void IndexController::discsChanged(const DriveTable& drives, char chosenDrive) {
  if (started() && !m_cancel.requested()) {
    prepareAnew(drives, chosenDrive);
  }
  emit drivesChanged(drives);
}

void IndexController::prepareAnew(const DriveTable& drives, char chosenDrive) {
  if (m_driveWatch != nullptr) {
    m_driveWatch->watchPlacesOf(drives);  // the reader may have given a drive another folder
  }
  {
    std::lock_guard lock(m_mutex);
    if (!m_prepared && m_preparing.joinable()) {
      // The thread that lists now looks again once it is through, rather than the window waiting.
      m_again = Drives{drives, chosenDrive};
      return;
    }
    m_prepared = false;
  }
  if (m_preparing.joinable()) {
    m_preparing.join();
  }
  // Listing the archives reads every one's size and time, which on a disc takes a while.
  m_preparing = std::thread([this, drives, chosenDrive] {
    Drives now{drives, chosenDrive};
    for (;;) {
      prepare(*m_table, now.table, now.chosen);
      std::lock_guard lock(m_mutex);
      if (!m_again || m_stopping) {
        m_prepared = true;
        return;
      }
      now = std::move(*m_again);
      m_again.reset();
    }
  });
  m_timer->start();
  refresh();
}

void IndexController::prepare(const BookTable& table, const DriveTable& drives, char chosenDrive) {
  for (int disc = 1; disc <= 2; ++disc) {
    const char drive = DriveOfDisc(disc, drives, chosenDrive);
    Disc* entry = nullptr;
    {
      std::lock_guard lock(m_mutex);
      for (const auto& known : m_discs) {
        if (known->where.disc == disc) {
          entry = known.get();
        }
      }
      // A disc whose indexer runs, or ended with every book, stays as it is, unless a book of
      // it is to be read in another code page.
      if (m_stopping || (drive != 0 && entry != nullptr && !entry->gone && !entry->relist)) {
        continue;
      }
      if (drive != 0 && entry != nullptr) {
        entry->relist = false;
      }
    }
    if (drive == 0) {
      if (entry == nullptr) {
        addUnreachable(table, disc);
      }
      continue;
    }
    std::vector<IndexedBook> books;
    std::string texts;
    for (std::int32_t i = 0; i < table.count(); ++i) {
      if (m_cancel.requested()) {
        return;
      }
      const BookRecord book = table.decode(i, texts);  // every record once: none is kept
      if (IndexedOnDisc(book, disc)) {
        books.push_back(ListedBook(book, drive, drives, codePageOf(book.recordIndex)));
      }
    }
    std::unique_ptr<Disc> made;
    if (entry == nullptr || entry->indexer == nullptr) {
      // A disc first met now, or one only searched so far: its index opens to be written.
      std::error_code error;
      std::filesystem::create_directories(IndexFolder(), error);
      const std::filesystem::path folder =
          entry != nullptr ? entry->where.indexSet
                           : indexSetOf(table, disc);
      auto index = std::make_unique<IndexSet>(folder);
      std::lock_guard lock(m_mutex);
      if (!index->isWriter()) {
        noteFault(kOtherCopyMessage);
      } else if (!index->message().empty()) {
        noteFault(index->message());
      }
      if (!index->usable()) {
        continue;
      }
      if (entry == nullptr) {
        made = std::make_unique<Disc>();
        entry = made.get();
        entry->where.disc = disc;
        entry->where.indexSet = folder;
      }
      entry->index = std::move(index);
    } else {
      entry->indexer->wait();  // it stopped when the disc went, or ends its run first
    }
    std::unique_ptr<BackgroundIndexer> indexer = makeIndexer(*entry, table, drive, drives);
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
      return;
    }
    entry->where.drive = drive;
    entry->gone = false;
    entry->listed = books.size();
    entry->before = books.size() - entry->index->booksToIndex(books).size();
    entry->failedBefore = entry->index->failedCount();
    entry->indexer = std::move(indexer);
    if (m_paused) {
      entry->indexer->pause();
    }
    if (entry->index->isWriter()) {
      entry->indexer->start(std::move(books));
    }
    if (made) {
      m_discs.push_back(std::move(made));
    }
  }
}

std::filesystem::path IndexController::indexSetOf(const BookTable& table, int disc) {
  // Named by the disc's part of the catalogue, which reading every record finds: once a session,
  // rather than at each look at the drives.
  std::optional<std::filesystem::path>& known = m_indexSets[static_cast<std::size_t>(disc - 1)];
  if (!known) {
    known = IndexSetFor(IndexFolder(), MarkerOf(disc), CatalogueHash(CatalogueIdentity(table, disc)));
  }
  return *known;
}

void IndexController::addUnreachable(const BookTable& table, int disc) {
  // A disc indexed in an earlier session is searched, and counted, though no drive holds it: as
  // one that left the drive. Its index is not made here, only opened where it is.
  const std::filesystem::path folder = indexSetOf(table, disc);
  std::unique_ptr<IndexSet> index = OpenToSearch(folder);
  if (!index->usable()) {
    return;
  }
  auto made = std::make_unique<Disc>();
  made->where.disc = disc;
  made->where.indexSet = folder;
  made->gone = true;
  std::string texts;
  for (std::int32_t i = 0; i < table.count(); ++i) {
    made->listed += IndexedOnDisc(table.decode(i, texts), disc) ? 1U : 0U;
  }
  made->failedBefore = index->failedCount();
  made->before = std::min(made->listed, index->indexedCount() + made->failedBefore);
  made->index = std::move(index);
  std::lock_guard lock(m_mutex);
  if (!m_stopping) {
    m_discs.push_back(std::move(made));
  }
}

std::unique_ptr<BackgroundIndexer> IndexController::makeIndexer(Disc& entry, const BookTable& table, char drive,
                                                                const DriveTable& drives) {
  const int disc = entry.where.disc;
  UnpackBook unpack = [this, &entry, &table, drive, drives, disc](IndexedBook& book) -> std::optional<std::string> {
    const BookRecord* record = table.find(book.record);
    if (record == nullptr || m_cancel.requested()) {
      return std::nullopt;
    }
    std::optional<std::string> text;
    if (ReadDiscNumber(drive, drives) == disc) {
      TextCodePage readIn = TextCodePage::Dos866;
      text = UnpackForIndexing(*record, drive, drives, &m_cancel, CodePageNamed(book.codePage), &readIn);
      // The snippets read it in the same page again without checking it.
      book.readIn = text ? CodePageName(readIn) : "";
    }
    // A disc taken out of the drive is no archive that failed: the indexer stops before this
    // book counts, and goes on when the disc is back.
    if (!text && ReadDiscNumber(drive, drives) != disc) {
      entry.gone = true;
      entry.indexer->stop();
    }
    return text;
  };
  return std::make_unique<BackgroundIndexer>(*entry.index, std::move(unpack));
}

void IndexController::setPaused(bool paused) {
  {
    std::lock_guard lock(m_mutex);
    m_paused = paused;
    for (const auto& disc : m_discs) {
      if (disc->indexer == nullptr) {
        continue;
      }
      if (paused) {
        disc->indexer->pause();
      } else {
        disc->indexer->resume();
      }
    }
  }
  if (m_pauseAction->isChecked() != paused) {
    m_pauseAction->setChecked(paused);
  }
  refresh();
}

void IndexController::stop() {
  {
    // The indexers first: a book whose unpacking the cancel then ends must not count as failed.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    for (const auto& disc : m_discs) {
      if (disc->indexer != nullptr) {
        disc->indexer->stop();
      }
    }
  }
  m_cancel.request();
  if (m_preparing.joinable()) {
    m_preparing.join();
  }
  for (const auto& disc : m_discs) {
    if (disc->indexer != nullptr) {
      disc->indexer->stop();
      disc->indexer->wait();
    }
  }
  m_timer->stop();
}

void IndexController::waitListed() {
  if (m_preparing.joinable()) {
    m_preparing.join();
  }
}

void IndexController::wait() {
  waitListed();
  for (const auto& disc : m_discs) {
    if (disc->indexer != nullptr) {
      disc->indexer->wait();
    }
  }
  refresh();
}

IndexingProgress IndexController::progress() const {
  std::lock_guard lock(m_mutex);
  IndexingProgress sum;
  sum.finished = m_prepared || m_stopping || !started();
  for (const auto& disc : m_discs) {
    // A disc only searched so far has no run of its own.
    const IndexingProgress own = disc->indexer != nullptr ? disc->indexer->progress() : IndexingProgress{};
    sum.total += disc->listed;
    sum.done += disc->before + own.done;
    sum.failed += disc->failedBefore + own.failed;
    // An index that another copy writes is not this one's to wait for.
    sum.finished = sum.finished && (own.finished || !disc->index->isWriter());
    if (own.status != WriteStatus::Ok && own.status != WriteStatus::NotWriter && sum.status == WriteStatus::Ok) {
      sum.status = own.status;
      sum.error = own.error;
    }
  }
  return sum;
}

std::vector<IndexedDisc> IndexController::discs() const {
  std::lock_guard lock(m_mutex);
  std::vector<IndexedDisc> where;
  for (const auto& disc : m_discs) {
    where.push_back(disc->where);
  }
  return where;
}

QString IndexController::PaneText(const IndexingProgress& progress, bool paused) {
  QString text = QStringLiteral("Индексация: %1 из %2").arg(progress.done).arg(progress.total);
  if (progress.failed != 0) {
    text += QStringLiteral(", не прочитано: %1").arg(progress.failed);
  }
  if (paused) {
    text += QStringLiteral(" (пауза)");
  }
  if (progress.status == WriteStatus::DiskFull) {
    text += QStringLiteral(" (диск полон)");
  } else if (progress.status != WriteStatus::Ok) {
    text += QStringLiteral(" (остановлена)");
  }
  return text;
}

void IndexController::noteFault(const std::string& text) {
  if (std::find(m_told.begin(), m_told.end(), text) == m_told.end() &&
      std::find(m_faults.begin(), m_faults.end(), text) == m_faults.end()) {
    m_faults.push_back(text);
  }
}

void IndexController::tellFaults() {
  std::vector<std::string> faults;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& disc : m_discs) {
      if (disc->indexer == nullptr) {
        continue;
      }
      const IndexingProgress own = disc->indexer->progress();
      // The other copy's indexing was told when the index opened.
      if (own.status != WriteStatus::Ok && own.status != WriteStatus::NotWriter) {
        noteFault(own.error);
      }
    }
    faults.swap(m_faults);
    m_told.insert(m_told.end(), faults.begin(), faults.end());
  }
  for (const std::string& fault : faults) {
    // The indexing runs behind the reader's back: the box tells, it does not wait for an answer.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Поиск по книгам"), QString::fromStdString(fault),
                                QMessageBox::Ok, &m_window);
    box->setObjectName(QStringLiteral("indexFault"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  }
}

void IndexController::refresh() {
  const IndexingProgress now = progress();
  // After the progress: a run that it shows as finished has noted its faults.
  tellFaults();
  if (m_pane != nullptr) {
    m_pane->setText(PaneText(now, m_paused));
    // The pane shows only books still to index (or paused), those that could not be read, or
    // those of a disc that left the drive: a listing that finds every book indexed (each start,
    // each book opened) shows nothing, where a pane shown until the next tick flashed "0 из 0".
    m_pane->setVisible(started() && (m_paused || now.failed != 0 || now.done < now.total ||
                                     now.status != WriteStatus::Ok));
  }
  if (now.finished && started()) {
    m_timer->stop();
  }
  emit progressChanged();
}
