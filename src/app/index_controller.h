#pragma once

#include "platform/cancel_signal.h"
#include "platform/drive_table.h"
#include "reading/code_page.h"
#include "search/background_indexer.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class BookTable;
class BookRecord;
class DriveWatch;
class QAction;
class QLabel;
class QMainWindow;
class QTimer;
class SettingsReader;

// A book's text in code page 1251, read in the given code page or else the one the check finds
// (one byte a character), through the ordinary extraction from the drive that holds its disc,
// showing nothing: nothing when it cannot be read. The page it was read in goes to readIn.
std::optional<std::string> UnpackQuietly(const BookRecord& book, char drive, const DriveTable& drives,
                                         const CancelSignal* cancel, std::optional<TextCodePage> page = std::nullopt,
                                         TextCodePage* readIn = nullptr);

// The same for the indexing, whose threads take their turns to unpack one at a time, so that a
// book the reader opens meanwhile waits for one of theirs at most.
std::optional<std::string> UnpackForIndexing(const BookRecord& book, char drive, const DriveTable& drives,
                                             const CancelSignal* cancel, std::optional<TextCodePage> page = std::nullopt,
                                             TextCodePage* readIn = nullptr);

// Whether the disc's index holds the book: a book of no disc goes with the first.
bool IndexedOnDisc(const BookRecord& book, int disc);

// One disc at hand and the index of its books.
struct IndexedDisc {
  int disc = 0;
  char drive = 0;
  std::filesystem::path indexSet;  // the folder of its IndexSet
};

// Keeps the indexes of the discs at hand up to date in the background: lists the books of each
// disc that some drive letter holds, unpacks them through the ordinary extraction and shows
// "Индексация: done из total" in the status bar until the work ends. An archive that fails is
// only counted; a fault of the index itself (a damaged file set aside, a full disk, another copy
// of the program that indexes) is told once, in a box that does not stop the reader. A book is
// indexed in the code page the reader chose for it (the settings' section CodePage), as it reads.
class IndexController : public QObject {
  Q_OBJECT

 public:
  // The pane goes into the window's status bar, the pause command into its menu bar.
  IndexController(QMainWindow& window, const SettingsReader& settings);
  ~IndexController() override;
  IndexController(const IndexController&) = delete;
  IndexController& operator=(const IndexController&) = delete;

  // Begins with the discs that the drives hold now, the chosen drive first; once only.
  void start(const BookTable& table, const DriveTable& drives, char chosenDrive);
  // The drives may hold another disc now (the reader changed it or chose another drive): a disc
  // not indexed yet is begun, one whose indexing stopped when it left the drive goes on.
  void discsChanged(const DriveTable& drives, char chosenDrive);
  // From now on a change of the discs at hand is noticed without the reader's help (a disc put in
  // a drive or taken out, mounted or not, a disc's folder put in a drive's place): it is taken as
  // discsChanged takes it, with the drives and the chosen one as they are then.
  void followDrives(std::function<DriveTable()> drives, std::function<char()> chosenDrive);
  // The reader chose another code page for the book: it is indexed again, read in that one.
  void codePageChanged(std::int32_t record, const DriveTable& drives, char chosenDrive);
  // The code page the index reads the book in: the reader's choice, none for the check's.
  std::optional<TextCodePage> codePageOf(std::int32_t record) const;
  void setPaused(bool paused);
  bool paused() const { return m_paused; }
  // Ends the work at once, keeping what is committed; the next start goes on from there.
  void stop();
  // Waits until the work of every disc has ended (for tests).
  void wait();
  // Waits until the discs at hand are listed and their indexers begun, paused or not (for tests).
  void waitListed();

  // Summed over the discs; finished when all have finished (or none started).
  IndexingProgress progress() const;
  std::vector<IndexedDisc> discs() const;
  bool started() const { return m_table != nullptr; }

  QLabel* pane() const { return m_pane; }
  QAction* pauseAction() const { return m_pauseAction; }
  // The text the pane shows for a progress.
  static QString PaneText(const IndexingProgress& progress, bool paused);
  // The faults told so far, in order, each once (UTF-8).
  const std::vector<std::string>& toldFaults() const { return m_told; }
  static constexpr const char* kOtherCopyMessage =
      "Книги для поиска индексирует другая запущенная копия Pagorin. Здесь поиск идёт по уже "
      "построенной части индекса, а индексации нет.";

 signals:
  void progressChanged();
  // The drives may hold other discs now (discsChanged was called); these are the drives now.
  void drivesChanged(const DriveTable& drives);

 private:
  struct Disc;
  void prepareAnew(const DriveTable& drives, char chosenDrive);
  void prepare(const BookTable& table, const DriveTable& drives, char chosenDrive);
  void addUnreachable(const BookTable& table, int disc);
  // The folder of the disc's index set (on the preparing thread).
  std::filesystem::path indexSetOf(const BookTable& table, int disc);
  std::unique_ptr<BackgroundIndexer> makeIndexer(Disc& entry, const BookTable& table, char drive,
                                                 const DriveTable& drives);
  void refresh();
  void noteFault(const std::string& text);  // under m_mutex
  void tellFaults();

  QMainWindow& m_window;
  const SettingsReader& m_settings;
  QLabel* m_pane;  // the status bar's
  QAction* m_pauseAction = nullptr;
  QTimer* m_timer = nullptr;
  DriveWatch* m_driveWatch = nullptr;
  CancelSignal m_cancel;
  const BookTable* m_table = nullptr;  // set once, by start(), on the window's thread

  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<Disc>> m_discs;
  std::map<std::int32_t, TextCodePage> m_codePages;  // the reader's choices, read on the window's thread
  bool m_stopping = false;
  bool m_paused = false;
  bool m_prepared = false;
  struct Drives {
    DriveTable table;
    char chosen = 0;
  };
  std::optional<Drives> m_again;
  std::vector<std::string> m_faults;  // noted, not told yet
  std::vector<std::string> m_told;
  std::thread m_preparing;
  std::array<std::optional<std::filesystem::path>, 2> m_indexSets;  // by disc, once known
};
