// The long operations run beside the event loop: a slow extraction (the stand-in worker that
// sends a piece now and then for ever) and a slow catalogue load are cancelled with nothing
// changed, the window repaints and resizes while they run, the windows behind take no input, and
// a termination signal cancels and then closes the main window as its close box would.
#include "app/long_operation.h"
#include "app/main_frame.h"
#include "app/progress_bar_ctrl.h"
#include "app/progress_dialog.h"
#include "app/termination_request.h"
#include "catalogue/book_table.h"
#include "frame_fixture.h"
#include "history/reading_history.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "platform/codepage.h"
#include "retrieval/book_extraction.h"
#include "retrieval/disc_location.h"
#include "retrieval/unrar_library.h"
#include "support/built_programs.h"
#include "support/dbase_writer.h"
#include "support/held_disc.h"
#include "support/rar_writer.h"
#include "support/recorders.h"
#include "support/spare_workers.h"
#include "support/temp_dir.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <gtest/gtest.h>


#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> BookText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += Utf8ToOem("строка " + std::to_string(i)) + "\r\n";
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Counts the events of one kind that reach a widget.
class EventCounter : public QObject {
 public:
  EventCounter(QWidget& widget, QEvent::Type type) : m_type(type) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == m_type) {
      ++count;
    }
    return false;
  }

 private:
  QEvent::Type m_type;
};

// Runs a step every 10 ms on the window's thread, as long as the test runs: what the reader does
// while the operation's dialog is up.
class Driver {
 public:
  explicit Driver(std::function<void()> step) {
    QObject::connect(&m_timer, &QTimer::timeout, std::move(step));
    m_timer.start(10);
  }

 private:
  QTimer m_timer;
};

// No worker is left but the spares that the libraries keep ready: the one that had the archive
// was ended and reaped.
bool NoChildLeft() { return NoWorkerLeftButWaitingSpares(); }

// One book of text on disc 1 in drive D, and one whose disc is so slow that its unpacking never
// ends: its archive is read by libunrar.so beside the stand-in worker, told to trickle.
class SlowExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path built = BuiltProgramFolder();
    if (!std::filesystem::exists(built / "unrar-stand-in-worker")) {
      GTEST_SKIP() << "the stand-in worker is not built";
    }
    std::filesystem::copy_file(built / kUnrarLibraryName, m_slowLibrary.path() / kUnrarLibraryName);
    std::filesystem::copy_file(built / "unrar-stand-in-worker", m_slowLibrary.path() / "pagorin-unrar-worker");
    m_library.write("disc/library.#01", "");
    m_library.write("disc/RUSSIAN/Classics/KAPITAN.RAR", WriteStoredRar({RarEntry{"KAPITAN.TXT", BookText(400)}}));
    m_library.write("disc/RUSSIAN/Classics/SLOW.RAR", "trickle\n");
    const std::string catalogue = m_library.write(
        "textsr.dbf", WriteCatalogue({MakeCatalogueRow("Пушкин А.С.", "Капитанская дочка", "классика", 1, "KAPITAN", 1, 0),
                                      MakeCatalogueRow("Гоголь Н.В.", "Нос", "классика", 2, "SLOW", 1, 0)}));
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    ASSERT_TRUE(m_table.load(catalogue.c_str(), messages, listener));
    m_fixture = std::make_unique<FrameFixture>(
        [this](MainFrameDependencies& d) {
          d.history = &m_history;
          d.archiveBytes = [this](const BookArchiveLocation& archive) {
            std::shared_ptr<CopySource> bytes = ArchiveSource(archive);
            return m_disc && bytes ? m_disc->wrap(bytes) : bytes;
          };
        },
        &m_table);
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    frame().viewSettings().cdDrive = 'D';
    frame().resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  }

  CMainFrame& frame() { return m_fixture->frame(); }
  // Opens the slow book; its unpacking uses the stand-in's library, held from here on.
  bool openSlowBook() {
    RecordingMessageBox messages;
    if (!LoadUnrarLibraryFrom((m_slowLibrary.path() / kUnrarLibraryName).string(), messages)) {
      ADD_FAILURE() << "the stand-in's library does not load";
      return false;
    }
    return frame().OpenBook(m_table[1]);
  }
  // The unpacking's dialog once the bar has moved: pieces have come. (The reading's bar before
  // it moves as well.)
  ProgressDialog* movingDialog() {
    ProgressDialog* dialog = runningDialog();
    return dialog != nullptr && dialog->progressBar()->position() > 0 &&
                   dialog->captionLine()->text() != QLatin1String(kReadingDiscCaption)
               ? dialog
               : nullptr;
  }
  ProgressDialog* runningDialog() {
    LongOperation* operation = frame().runningOperation();
    return operation != nullptr ? operation->dialog() : nullptr;
  }
  // The dialog while the disc does not answer.
  ProgressDialog* readingDialog() {
    ProgressDialog* dialog = runningDialog();
    return m_disc && m_disc->holding() && dialog != nullptr &&
                   dialog->captionLine()->text() == QLatin1String(kReadingDiscCaption)
               ? dialog
               : nullptr;
  }

  TempDir m_library;
  TempDir m_slowLibrary;
  BookTable m_table;
  MemorySettingsStore m_historyStore;
  ReadingHistory m_history{m_historyStore};
  std::unique_ptr<HeldDisc> m_disc;  // set: the first read of every archive waits on it
  std::unique_ptr<FrameFixture> m_fixture;
};

// The disc answers the first read after more than the worker's stall period (3 s): the worker is
// started only once the archive is in memory, so the book opens, and meanwhile the reading's
// dialog is up and the window's events go on.
TEST_F(SlowExtraction, ABookWhoseDiscAnswersAfterTheStallPeriodOpensWithTheDialogUpMeanwhile) {
  m_disc = std::make_unique<HeldDisc>(std::chrono::milliseconds(3500));
  int turnsWhileHeld = 0;
  bool dialogInTheMainWindow = false;
  std::unique_ptr<EventCounter> dialogPaints;
  const Driver reader([&] {
    ProgressDialog* dialog = readingDialog();
    if (dialog == nullptr) {
      return;
    }
    ++turnsWhileHeld;
    dialogInTheMainWindow = dialog->parentWidget() == &frame() && dialog->isVisible();
    if (!dialogPaints) {
      dialogPaints = std::make_unique<EventCounter>(*dialog, QEvent::Paint);
      dialog->update();
    }
  });
  ASSERT_TRUE(frame().OpenBook(m_table[0]));
  EXPECT_GE(m_disc->readsDone(), 1);
  EXPECT_GT(turnsWhileHeld, 10) << "the window's timers ran while the disc did not answer";
  EXPECT_TRUE(dialogInTheMainWindow);
  ASSERT_TRUE(dialogPaints);
  EXPECT_GT(dialogPaints->count, 0) << "the reading's dialog was painted";
  ASSERT_EQ(frame().openBookList().size(), 1u);
  EXPECT_EQ(std::string(frame().openBookList().back().frame->view()->text().substr(0, 10)), Utf8ToOem("строка 0\r\n"));
}

TEST_F(SlowExtraction, CancelWhileTheDiscDoesNotAnswerLeavesNothingAndDoesNotWaitForTheRead) {
  m_disc = std::make_unique<HeldDisc>();
  m_history.remember(1, 12);
  m_historyStore.clearWriteLog();
  const Driver reader([&] {
    if (ProgressDialog* dialog = readingDialog()) {
      QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    }
  });
  EXPECT_FALSE(frame().OpenBook(m_table[0]));
  EXPECT_TRUE(m_disc->holding()) << "the opening ended while the read still waited";
  EXPECT_EQ(m_disc->readsDone(), 0);
  EXPECT_TRUE(frame().openBookList().empty());
  EXPECT_TRUE(frame().mdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(frame().findChildren<ProgressDialog*>().isEmpty());
  EXPECT_TRUE(m_historyStore.writeLog().empty());
  EXPECT_FALSE(IsUnrarLibraryLoaded());
  EXPECT_TRUE(NoChildLeft()) << "no worker was started";
  // The disc answers at last; the next opening reads it as ever.
  m_disc.reset();
  EXPECT_TRUE(frame().OpenBook(m_table[0]));
  EXPECT_EQ(frame().openBookList().size(), 1u);
}

TEST_F(SlowExtraction, TheSessionsEndWhileTheDiscDoesNotAnswerClosesTheWindow) {
  TerminationRequest termination;
  QObject::connect(&termination, &TerminationRequest::requested, &frame(), &CMainFrame::onSessionEnding);
  m_disc = std::make_unique<HeldDisc>();
  bool signalled = false;
  const Driver session([&] {
    if (!signalled && readingDialog() != nullptr) {
      signalled = true;
      ::raise(SIGTERM);
    }
  });
  EXPECT_FALSE(frame().OpenBook(m_table[0]));
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(m_disc->holding()) << "the session's end did not wait for the disc";
  EXPECT_TRUE(frame().openBookList().empty());
  for (int turn = 0; turn < 500 && frame().isVisible(); ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(frame().isVisible());
  m_fixture.reset();
  ReadingHistory stored(m_historyStore);
  stored.load();
  const auto& entries = stored.entries();
  EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const HistoryEntry& entry) { return entry.recordIndex == 0; }))
      << "the book never opened";
}

TEST_F(SlowExtraction, CancelLeavesTheProgramAsBeforeWhileTheWindowResizesAndRepaints) {
  enum class How { Button, Escape };
  for (const How how : {How::Button, How::Escape}) {
    SCOPED_TRACE(how == How::Button ? "the Cancel button" : "Esc");
    m_history.remember(1, 12);
    m_historyStore.clearWriteLog();
    const QSize before = frame().size();
    EventCounter resizes(frame(), QEvent::Resize);
    EventCounter paints(*frame().mdiArea()->viewport(), QEvent::Paint);
    int paintsAfterResize = -1;
    QString caption;
    bool dialogInTheMainWindow = false;
    bool historyOpenedMeanwhile = false;
    const Driver reader([&] {
      ProgressDialog* dialog = movingDialog();
      if (dialog == nullptr) {
        return;
      }
      if (paintsAfterResize < 0) {
        // The reader makes the window larger and tries a command of the window behind.
        caption = dialog->captionLine()->text();
        dialogInTheMainWindow = dialog->parentWidget() == &frame();
        frame().resize(before + QSize(60, 40));
        paintsAfterResize = paints.count;
        QTest::keyClick(&frame(), Qt::Key_H, Qt::ControlModifier);
        historyOpenedMeanwhile = frame().historyFrame() != nullptr;
        return;
      }
      if (paints.count == paintsAfterResize) {
        return;  // not yet repainted at the new size
      }
      if (how == How::Button) {
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
      } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      }
    });
    EXPECT_FALSE(openSlowBook());
    EXPECT_EQ(caption, QStringLiteral("Unpacking Archive"));
    EXPECT_TRUE(dialogInTheMainWindow);
    EXPECT_EQ(frame().size(), before + QSize(60, 40)) << "resized while the book was unpacked";
    EXPECT_GT(resizes.count, 0);
    EXPECT_GT(paints.count, paintsAfterResize) << "repainted while the book was unpacked";
    EXPECT_FALSE(historyOpenedMeanwhile) << "the windows behind the dialog take no commands";
    EXPECT_EQ(frame().historyFrame(), nullptr);
    // Nothing of the cancelled opening is left.
    EXPECT_TRUE(frame().openBookList().empty());
    EXPECT_TRUE(frame().mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(frame().findChildren<ProgressDialog*>().isEmpty());
    EXPECT_TRUE(m_historyStore.writeLog().empty());
    EXPECT_EQ(m_history.lookup(1), 12);
    EXPECT_FALSE(IsUnrarLibraryLoaded());
    EXPECT_TRUE(NoChildLeft()) << "the worker that hung is ended";
    frame().resize(before);
  }
  // The next book opens as ever.
  EXPECT_TRUE(frame().OpenBook(m_table[0]));
  EXPECT_EQ(frame().openBookList().size(), 1u);
}

TEST_F(SlowExtraction, TheSessionsEndCancelsTheUnpackingAndClosesTheWindowWithThePositionsStored) {
  TerminationRequest termination;
  QObject::connect(&termination, &TerminationRequest::requested, &frame(), &CMainFrame::onSessionEnding);
  ASSERT_TRUE(frame().OpenBook(m_table[0]));
  CBookViewFrame* first = frame().openBookList().back().frame;
  first->view()->ScrollToLine(7);
  bool signalled = false;
  bool boxShown = false;
  const Driver session([&] {
    boxShown = boxShown || QApplication::activeModalWidget() != nullptr;
    if (!signalled && movingDialog() != nullptr) {
      signalled = true;
      ::raise(SIGTERM);
    }
  });
  EXPECT_FALSE(openSlowBook());
  EXPECT_TRUE(signalled);
  EXPECT_EQ(frame().openBookList().size(), 1u);
  EXPECT_TRUE(NoChildLeft());
  // Back in the event loop the main window closes, as for a click on its close box.
  for (int turn = 0; turn < 500 && frame().isVisible(); ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(frame().isVisible());
  EXPECT_FALSE(boxShown) << "no message for an ending session";
  m_fixture.reset();
  ReadingHistory stored(m_historyStore);
  stored.load();
  EXPECT_EQ(stored.lookup(0), 7);
  const auto& entries = stored.entries();
  EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const HistoryEntry& entry) { return entry.recordIndex == 1; }))
      << "the book that was being unpacked never opened";
}

// A disc that stops once the catalogue is open: the load waits after opening its bar until the
// reader cancels.
class StallingDisc final : public LongOperationRunner {
 public:
  explicit StallingDisc(LongOperation& operation) : m_operation(operation) {}

  bool run(const Work& work) override {
    return m_operation.run([&work](MessageBoxSeam& messages, ProgressSeam& progress, const CancelSignal& cancel) {
      StalledBar bar(progress, cancel);
      work(messages, bar, cancel);
    });
  }

 private:
  class StalledBar final : public ProgressSeam {
   public:
    StalledBar(ProgressSeam& bar, const CancelSignal& cancel) : m_bar(bar), m_cancel(cancel) {}
    void open(std::string_view caption, int low, int high) override {
      m_bar.open(caption, low, high);
      while (!m_cancel.requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    void advance(int delta) override { m_bar.advance(delta); }
    void close() override { m_bar.close(); }

   private:
    ProgressSeam& m_bar;
    const CancelSignal& m_cancel;
  };

  LongOperation& m_operation;
};

TEST(SlowCatalogue, CancelLeavesTheListAndTheTableAsTheyWere) {
  TempDir folder;
  const std::string catalogue =
      folder.write("textsr.dbf", WriteCatalogue({MakeCatalogueRow("Пушкин А.С.", "Нос", "классика", 1, "NOS", 1, 0),
                                                 MakeCatalogueRow("Гоголь Н.В.", "Шинель", "классика", 2, "SHINEL", 1, 0)}));
  MemorySettingsStore settings;
  QMdiArea area;
  auto* bookList = new CBookListFrame(settings);
  area.addSubWindow(bookList);
  area.resize(800, 600);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  BookTable table;
  LongOperation loading(bookList, &bookList->list());
  StallingDisc disc(loading);
  QString caption;
  int ticks = 0;
  const Driver reader([&] {
    ++ticks;
    if (ProgressDialog* dialog = loading.dialog(); dialog != nullptr && ticks > 3) {
      caption = dialog->captionLine()->text();
      QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    }
  });
  EXPECT_EQ(bookList->list().LoadCatalogue(table, disc, catalogue.c_str()), 0);
  EXPECT_EQ(caption, QStringLiteral("Loading DataBase"));
  EXPECT_GT(ticks, 3) << "the event loop ran while the catalogue loaded";
  EXPECT_TRUE(loading.cancelled());
  EXPECT_EQ(bookList->list().itemCount(), 0);
  EXPECT_EQ(table.count(), 0);
  EXPECT_TRUE(bookList->findChildren<ProgressDialog*>().isEmpty());
}

}  // namespace
