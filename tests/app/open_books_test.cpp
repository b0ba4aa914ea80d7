/*
 * Opens real books through the main window and checks what the reader gets: place, layout, code
 * page, focus, messages and what is stored. Stored RAR archives and a catalogue in a temporary
 * folder play disc 1 in drive D. The catalogue table, the history and its store live outside the
 * FrameFixture, so a test can destroy the frame and build another over the same state, which is
 * how a restart is played. A modal box blocks the call that opens it, so its answer is queued with
 * WhenModal before that call.
 */
#include "app/main_frame.h"
#include "app/termination_request.h"
#include "catalogue/book_table.h"
#include "frame_fixture.h"
#include "history/reading_history.h"
#include "lists/history_list_ctrl.h"
#include "lists/history_list_frame.h"
#include "modal_driver.h"
#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "platform/reader_first.h"
#include "retrieval/disc_location.h"
#include "support/dbase_writer.h"
#include "support/rar_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "view/book_place.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A text of numbered lines in code page 866, each short enough never to wrap.
std::vector<std::uint8_t> BookText(const std::string& name, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += Utf8ToOem(name + " строка " + std::to_string(i)) + "\r\n";
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Paragraphs of numbered words in code page 866, long enough to wrap at any window width.
std::vector<std::uint8_t> LongParagraphs(int paragraphs) {
  std::string text;
  for (int p = 0; p < paragraphs; ++p) {
    for (int w = 0; w < 90; ++w) {
      // Both numbers make a word unique in the whole text, so a piece cut from it is found in one
      // place only. Paragraph 0 comes to 890 characters: ten words of 9 and eighty of 10, spaces
      // included.
      text += Utf8ToOem("слово" + std::to_string(p) + "_" + std::to_string(w)) + " ";
    }
    text += "\r\n";
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A DOS text wrapped at 60 columns: sentences numbered so that each is found again, paragraphs
// of several lines with the first one indented.
std::vector<std::uint8_t> HardWrapped(int paragraphs) {
  std::string text;
  // Counts on across paragraphs: with six sentences in each, paragraph 1 begins with sentence 6. A
  // sentence number therefore names one place in the book.
  int sentence = 0;
  for (int p = 0; p < paragraphs; ++p) {
    // The indent of five spaces marks a paragraph's first line; the lines after a break start from
    // an empty string and have none.
    std::string line = "     ";
    for (int s = 0; s < 6; ++s, ++sentence) {
      for (const std::string& word : std::vector<std::string>{"Шла", "метель", "над", "степью", "фраза" + std::to_string(sentence) + "."}) {
        // Measured in characters through QString, since a Cyrillic letter takes two bytes in
        // UTF-8. In paragraph 0 the line has 57 characters after the second "степью" with its
        // space; "фраза1." would make 64, so the line ends there, at 56 without the space.
        if (QString::fromStdString(line + word).size() > 60) {
          line.pop_back();
          text += Utf8ToOem(line) + "\r\n";
          line.clear();
        }
        line += word + " ";
      }
    }
    line.pop_back();
    text += Utf8ToOem(line) + "\r\n";
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Russian prose with a table drawn in box characters, numbered lines so that a place is found
// again.
std::string ProseWithATable(int lines) {
  // The table comes first so that its place is known: three rows of 7 characters with two line
  // ends between them fill characters 0 to 24. The result is UTF-8, and the caller turns it into
  // the page its book is to have.
  std::string text = "╔═════╗\r\n║ Бал ║\r\n╚═════╝\r\n";
  for (int i = 0; i < lines; ++i) {
    text += "Строка " + std::to_string(i) + ": наутро метель утихла, и мы поехали дальше.\r\n";
  }
  return text;
}

// Changes no encoding: the text must already be in the page the archive is to hold.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The real history window; a plain window for the book list, which the frame then does not load.
class TheRealHistory final : public ListWindowFactory {
 public:
  QMdiSubWindow* makeBookList(SettingsStore&) override { return new TargetChildFrame({}); }
  QMdiSubWindow* makeHistory(SettingsStore& settings, ReadingHistory& history, const BookTable& table) override {
    return ListWindows().makeHistory(settings, history, table);
  }
};

// Four books of "классика" on disc 1, which is in drive D; one on disc 2.
class OpenBooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The number in this file's name says which disc is in the drive; a later test adds
    // "library.#02" to put disc 2 in.
    m_library.write("disc/library.#01", "");
    const char* names[] = {"KAPITAN", "NOS", "SHINEL"};
    for (const char* name : names) {
      // 400 short lines leave room to scroll to the lines the tests use, up to 120, without
      // reaching the end.
      m_library.write(std::string("disc/RUSSIAN/Classics/") + name + ".RAR",
                      WriteStoredRar({RarEntry{std::string(name) + ".TXT", BookText(name, 400)}}));
    }
    m_library.write("disc/RUSSIAN/Classics/DUSHI.RAR", WriteStoredRar({RarEntry{"DUSHI.TXT", LongParagraphs(60)}}));
    m_library.write("disc/RUSSIAN/Classics/GEROI.RAR", WriteStoredRar({RarEntry{"GEROI.TXT", HardWrapped(80)}}));
    m_library.write("disc/RUSSIAN/Classics/BAL.RAR",
                    WriteStoredRar({RarEntry{"BAL.TXT", Bytes(FromUtf8(ProseWithATable(200), TextCodePage::Koi8R))}}));
    // Written as it is, in UTF-8, while BAL is turned into KOI8-R and the others are in 866. The
    // three pages let the tests check how a book's page is found.
    m_library.write("disc/RUSSIAN/Classics/METEL.RAR", WriteStoredRar({RarEntry{"METEL.TXT", Bytes(ProseWithATable(200))}}));
    // A record is the position of its row: 0 KAPITAN, 1 NOS, 2 SHINEL, 3 VOINA, 4 DUSHI, 5 GEROI,
    // 6 BAL, 7 METEL. The tests use these numbers for opening, history and settings keys, so a new
    // row belongs at the end. VOINA alone is on disc 2 and has no archive here, which makes its
    // opening ask for the disc.
    const std::string catalogue = m_library.write(
        "textsr.dbf",
        WriteCatalogue({MakeCatalogueRow("Пушкин А.С.", "Капитанская дочка", "классика", 1, "KAPITAN", 1, 0),
                        MakeCatalogueRow("Гоголь Н.В.", "Нос", "классика", 2, "NOS", 1, 0),
                        MakeCatalogueRow("Гоголь Н.В.", "Шинель", "классика", 3, "SHINEL", 1, 0),
                        MakeCatalogueRow("Толстой Л.Н.", "Война и мир", "классика", 4, "VOINA", 2, 0),
                        MakeCatalogueRow("Гоголь Н.В.", "Мёртвые души", "классика", 5, "DUSHI", 1, 0),
                        MakeCatalogueRow("Лермонтов М.Ю.", "Герой нашего времени", "классика", 6, "GEROI", 1, 0),
                        MakeCatalogueRow("Толстой Л.Н.", "После бала", "классика", 7, "BAL", 1, 0),
                        MakeCatalogueRow("Пушкин А.С.", "Метель", "классика", 8, "METEL", 1, 0)}));
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    // The frame already exists: the member initialisers made it with a pointer to this table
    // before SetUp ran. Loading fills that same object, so the frame sees the rows.
    ASSERT_TRUE(m_table.load(catalogue.c_str(), messages, listener));
    // The drive table maps the letter to the folder, and the view settings name the letter to look
    // in. Both belong to the current fixture, so a test that builds a new one sets both again.
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    frame().viewSettings().cdDrive = 'D';
  }

  // Goes through m_fixture at the call, so it gives the new frame after a restart and must not be
  // used between a reset and the next fixture.
  CMainFrame& frame() { return m_fixture->frame(); }
  // Returns null when the opening fails or when the list has not grown by exactly one entry. A new
  // book is appended, so its window is the one at the back.
  CBookViewFrame* openAndGetFrame(int record) {
    const std::size_t before = frame().openBookList().size();
    if (!frame().OpenBook(m_table[record]) || frame().openBookList().size() != before + 1) {
      return nullptr;
    }
    return frame().openBookList().back().frame;
  }
  // Closing reports the book's place to the history, and the deferred deletion is then run at
  // once. Whatever a test needs from the view must be read before this call, and the pointer is
  // not used after it.
  void closeBook(CBookViewFrame* book) {
    book->close();
    FrameFixture::runDeferredDeletes();
  }
  // Gives the records in the order of the frame's list, so a comparison checks the order of the
  // books as well as which are open.
  std::vector<std::int32_t> openRecords() {
    std::vector<std::int32_t> records;
    for (const OpenBookEntry& entry : frame().openBookList()) {
      records.push_back(entry.book->recordIndex);
    }
    return records;
  }

  // The order of these members matters. The history is built on its store, and the frame on the
  // table and the history. Members are destroyed in reverse, so the frame goes first and the books
  // still open can report their places while the history and its store are alive.
  TempDir m_library;
  BookTable m_table;
  MemorySettingsStore m_historyStore;
  ReadingHistory m_history{m_historyStore};
  std::unique_ptr<FrameFixture> m_fixture = std::make_unique<FrameFixture>(
      [this](MainFrameDependencies& dependencies) {
        // The frame gets a plain pointer: the history stays with the test and outlives the frame.
        dependencies.history = &m_history;
        dependencies.listWindows = std::make_unique<TheRealHistory>();
      },
      &m_table);
};

TEST_F(OpenBooksTest, ABookOpensWithItsCaptionTheViewSettingsAndItsStoredLine) {
  frame().viewSettings().viewFont.setWeight(QFont::Bold);
  frame().viewSettings().viewFontColor = QColor(0x33, 0x22, 0x11);
  frame().viewSettings().viewBkColor = QColor(0xFF, 0xF0, 0xE0);
  // The place and the settings above are given before the opening, because the test is about what
  // an opening takes from them, not about later changes.
  m_history.remember(0, 25);

  CBookViewFrame* book = openAndGetFrame(0);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->windowTitle(), QStringLiteral("Пушкин А.С.: Капитанская дочка"));
  EXPECT_EQ(frame().mdiArea()->activeSubWindow(), book);
  CBookView* view = book->view();
  EXPECT_TRUE(view->textFont().bold());
  EXPECT_EQ(view->backgroundColor(), QColor(0xFF, 0xF0, 0xE0));
  EXPECT_EQ(view->textColor(), QColor(0x33, 0x22, 0x11));
  EXPECT_EQ(view->firstVisibleLine(), 25);
  EXPECT_EQ(view->selectionStart(), view->lineIndex(25));
  EXPECT_EQ(view->text().substr(0, 7), "KAPITAN");
  EXPECT_EQ(openRecords(), (std::vector<std::int32_t>{0}));
}

// Which line each paint of a book's text showed (its empty page painted before the text is loaded
// shows no line).
class PaintedLines final : public QObject {
 public:
  // Installed on the application, it sees the events of all widgets. A book's text is painted on
  // the viewport, whose parent is the view; comparing with viewport() leaves out the view's other
  // children.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (auto* view = qobject_cast<CBookView*>(watched->parent());
          view != nullptr && view->viewport() == watched && !view->text().empty()) {
        lines.push_back(view->firstVisibleLine());
      }
    }
    // Lets the event go on, so the book is painted as usual; the line was read just before the
    // widget handled the paint.
    return false;
  }
  std::vector<int> lines;
};

// The top of the book would show first, for as long as it took to lay out and paint it.
TEST_F(OpenBooksTest, ABookAtItsStoredLineIsFirstPaintedThere) {
  m_history.remember(0, 25);
  PaintedLines painted;
  qApp->installEventFilter(&painted);
  CBookViewFrame* book = openAndGetFrame(0);
  qApp->removeEventFilter(&painted);
  ASSERT_NE(book, nullptr);
  // No event loop is run here between the opening and this check, so a recorded paint must have
  // happened inside OpenBook. The check also keeps front() off an empty vector.
  ASSERT_FALSE(painted.lines.empty());
  EXPECT_EQ(painted.lines.front(), 25);
  EXPECT_EQ(book->view()->firstVisibleLine(), 25);
}

// Indexing gives way while a book opens: the reader's turn is held through the book's first
// picture and let go after it; an opening that fails lets it go too.
TEST_F(OpenBooksTest, TheReadersTurnIsHeldUntilTheBookIsPaintedOrFailsToOpen) {
  struct HeldAtPaint final : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      // Unlike PaintedLines this has no condition on the text, so a paint of the still empty page
      // counts too: the turn must be held from the first paint on.
      if (auto* view = qobject_cast<CBookView*>(watched->parent());
          event->type() == QEvent::Paint && view != nullptr && view->viewport() == watched) {
        held.push_back(ReaderFirst::held());
      }
      return false;
    }
    std::vector<bool> held;
  } painted;
  EXPECT_FALSE(ReaderFirst::held());
  qApp->installEventFilter(&painted);
  CBookViewFrame* book = openAndGetFrame(0);
  qApp->removeEventFilter(&painted);
  ASSERT_NE(book, nullptr);
  ASSERT_FALSE(painted.held.empty());
  EXPECT_TRUE(painted.held.front());
  EXPECT_FALSE(ReaderFirst::held());
  // An ordinary repaint of an open book must not take the turn again; repaint() paints at once,
  // without waiting for the event loop.
  book->view()->viewport()->repaint();
  EXPECT_FALSE(ReaderFirst::held());

  // Without its archive record 1 cannot open, which leads to the message box below.
  std::filesystem::remove(m_library.file("disc/RUSSIAN/Classics/NOS.RAR"));
  bool heldAtMessage = false;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    // The box runs inside OpenBook, so this reads the state before that call returns. The flag
    // starts as false, so finding it true also proves that the box came.
    heldAtMessage = ReaderFirst::held();
    box.accept();
  });
  EXPECT_FALSE(frame().OpenBook(m_table[1]));
  EXPECT_TRUE(heldAtMessage);
  EXPECT_FALSE(ReaderFirst::held());
}

// The books open at exit open again at the next start, at their places, the one read last
// active; unless the reader switched that off in the Settings menu.
TEST_F(OpenBooksTest, TheBooksOpenAtExitOpenAgainAtTheNextStart) {
  CBookViewFrame* shinel = openAndGetFrame(2);
  CBookViewFrame* kapitan = openAndGetFrame(0);
  ASSERT_NE(shinel, nullptr);
  ASSERT_NE(kapitan, nullptr);
  shinel->view()->ScrollToLine(120);
  kapitan->view()->ScrollToLine(40);
  // The books were opened as 2, 0. Raising 2 makes the order from back to front 0, 2, so the
  // stored "0 2" cannot be taken for the order of opening.
  frame().mdiArea()->setActiveSubWindow(shinel);
  EXPECT_TRUE(frame().close());
  // Read before the reset, as the settings belong to the fixture and go with it.
  const std::string stored = m_fixture->settings.readText("Window", "OpenBooks", "?");
  EXPECT_EQ(stored, "0 2") << "back to front: the active book last";
  m_fixture.reset();

  for (const bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "on" : "switched off");
    m_fixture = std::make_unique<FrameFixture>(
        [this](MainFrameDependencies& dependencies) { dependencies.history = &m_history; }, &m_table);
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    frame().viewSettings().cdDrive = 'D';
    m_fixture->settings.writeText("Window", "OpenBooks", stored);
    if (!wanted) {
      QAction* reopen = frame().commandAction(CommandId::ReopenBooks);
      EXPECT_TRUE(reopen->isCheckable());
      EXPECT_TRUE(reopen->isChecked()) << "on at first";
      // The choice is switched off through its menu action, so the check covers the action, the
      // stored value and its effect on reopenBooks together.
      reopen->trigger();
      EXPECT_FALSE(reopen->isChecked());
      EXPECT_EQ(m_fixture->settings.readInt("Window", "ReopenBooks", -1), 0);
    }
    frame().reopenBooks();
    // The books are still listed in the settings here; the switch alone keeps them closed.
    if (!wanted) {
      EXPECT_TRUE(openRecords().empty());
      break;
    }
    ASSERT_EQ(openRecords(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(frame().openBookList()[0].frame->view()->firstVisibleLine(), 40);
    EXPECT_EQ(frame().openBookList()[1].frame->view()->firstVisibleLine(), 120);
    EXPECT_EQ(frame().mdiArea()->activeSubWindow(), frame().openBookList()[1].frame);
    m_fixture.reset();
  }
}

// The books left open at exit are unpacked from the start of the next session, while its
// windows are made: a frame made anew, with the archives' reads recorded (from any thread), in
// the catalogue's folder, where the book list looks for it first.
class ReopenedBooksTest : public OpenBooksTest {
 protected:
  void SetUp() override {
    OpenBooksTest::SetUp();
    m_previousFolder = std::filesystem::current_path();
    // Set before the new frame is made, so that its windows find the catalogue from the first
    // moment.
    std::filesystem::current_path(m_library.path());
    // Replaces the frame that the base class made. The settings of the drive are repeated below
    // because they went with it.
    m_fixture = std::make_unique<FrameFixture>(
        [this](MainFrameDependencies& dependencies) {
          dependencies.history = &m_history;
          dependencies.archiveBytes = [this](const BookArchiveLocation& archive) {
            // Locked because the early unpacking may call this from another thread while the test
            // reads the list. The path is noted and the real source is still returned, so the
            // books open normally.
            const std::lock_guard hold(m_readsLock);
            m_reads.push_back(archive.drivePath);
            return ArchiveSource(archive);
          };
        },
        &m_table);
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    frame().viewSettings().cdDrive = 'D';
  }
  // The books the last session left open: made ready from now on, then opened.
  void startWithBooksOpen(const std::string& records) {
    // The list must be stored before beginReopening, which takes from it the books to make ready.
    // The test then calls reopenBooks itself, so the time between the two steps is its own.
    m_fixture->settings.writeText("Window", "OpenBooks", records);
    frame().beginReopening();
  }
  // Hands out a copy made under the lock; the caller can sort it while further reads are being
  // recorded.
  std::vector<std::string> reads() {
    const std::lock_guard hold(m_readsLock);
    return m_reads;
  }
  // The message boxes the statement shows, each answered with Cancel where it has one, else OK;
  // or, after beforeAnswer has run, with OK.
  std::vector<QString> boxesShownBy(const std::function<void()>& statement,
                                    std::function<void()> beforeAnswer = {}) {
    // m_boxes points at this local vector only while the statement runs. It is cleared afterwards
    // because a look queued by answerBoxes can outlive this call and must not write into a vector
    // that is gone.
    std::vector<QString> shown;
    m_boxes = &shown;
    // Assigned on each call, so an action given to an earlier call is not run again when none is
    // given now.
    m_beforeAnswer = std::move(beforeAnswer);
    // Must come before the statement: a modal box holds the statement inside its own event loop
    // until something already queued answers it.
    answerBoxes();
    statement();
    m_boxes = nullptr;
    return shown;
  }
  void answerBoxes() {
    WhenModal<QMessageBox>([this](QMessageBox& box) {
      // A box that shows outside boxesShownBy is still answered, so it cannot hang the test, but
      // it is not recorded.
      if (m_boxes != nullptr) {
        m_boxes->push_back(box.text());
      }
      QAbstractButton* cancel = box.button(QMessageBox::Cancel);
      // Runs while the box is still open, so a disc put in here is already in the drive when the
      // opening looks again after OK.
      if (m_beforeAnswer) {
        m_beforeAnswer();
        box.accept();
      } else if (cancel != nullptr) {
        cancel->click();
      } else {
        box.accept();
      }
      // WhenModal serves one box, so it is queued again for the next. The look left over after the
      // last box ends with its count or with the test.
      answerBoxes();  // a second box is seen too
    });
  }

  void TearDown() override {
    // The frame is a member of the base class and would outlive this class's lock and list, which
    // its archive reader uses, possibly from another thread. It therefore goes here, while they
    // exist.
    m_fixture.reset();
    // Leaves the temporary folder before m_library is destroyed.
    std::filesystem::current_path(m_previousFolder);
  }

  std::filesystem::path m_previousFolder;
  std::vector<QString>* m_boxes = nullptr;
  std::function<void()> m_beforeAnswer;
  // Guards m_reads, which the archive reader fills from whatever thread it runs on.
  std::mutex m_readsLock;
  std::vector<std::string> m_reads;
};

TEST_F(ReopenedBooksTest, BooksLeftOpenAreUnpackedOnceFromTheStartAndShowAsAnOpeningShowsThem) {
  m_history.remember(0, 40);
  m_history.remember(5, 30);
  startWithBooksOpen("5 0");
  // The two archives may be read in either order, so the paths are sorted before comparing.
  const auto sortedReads = [this] {
    std::vector<std::string> paths = reads();
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::vector<std::string> archives{"D:\\RUSSIAN\\Classics\\GEROI.RAR", "D:\\RUSSIAN\\Classics\\KAPITAN.RAR"};
  // Nothing has called reopenBooks yet, so reads seen here come from the early work alone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sortedReads() == archives; })) << "read before any opening";
  frame().reopenBooks();
  ASSERT_EQ(openRecords(), (std::vector<std::int32_t>{5, 0}));
  // A second read of either archive would add a path and make the lists differ.
  EXPECT_EQ(sortedReads(), archives) << "and not again by the openings";
  const CBookViewFrame* kapitan = frame().openBookList()[1].frame;
  EXPECT_EQ(frame().mdiArea()->activeSubWindow(), kapitan);
  EXPECT_EQ(kapitan->view()->firstVisibleLine(), 40);
  EXPECT_EQ(kapitan->view()->text().substr(0, 7), "KAPITAN");

  // The hard-wrapped one in its paragraphs, as the same book opened now shows it.
  const CBookView* early = frame().openBookList()[0].frame->view();
  // Opens record 5 a second time in the ordinary way, as the measure for the window that was
  // prepared early. Both must have the same layout, text and line.
  CBookViewFrame* opened = openAndGetFrame(5);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(early->bookLayout(), BookLayout::Paragraphs);
  EXPECT_EQ(early->text(), opened->view()->text());
  EXPECT_NE(early->text(), early->fileText()) << "shown as paragraphs, not as the file's lines";
  EXPECT_EQ(early->firstVisibleLine(), 30);
  EXPECT_EQ(opened->view()->firstVisibleLine(), 30);
}

// The early work asks nothing: the disc prompt comes once, from the opening, as for any book.
TEST_F(ReopenedBooksTest, ABookLeftOpenWhoseDiscIsMissingIsAskedForOnceWhenItOpens) {
  const QString prompt =
      QStringLiteral("Вставьте диск номер 2 в драйв D: (%1)").arg(QString::fromStdString(m_library.file("disc")));
  startWithBooksOpen("3");
  // Comparing the whole vector checks the count too: a prompt from the early work or a repeated
  // one would make it longer.
  EXPECT_EQ(boxesShownBy([&] { frame().reopenBooks(); }), std::vector<QString>{prompt});
  EXPECT_TRUE(openRecords().empty()) << "cancelled";
  EXPECT_TRUE(frame().mdiArea()->subWindowList().isEmpty());

  // Asked for again, the disc goes into the drive before the OK: the book opens from it.
  startWithBooksOpen("3");
  // Puts disc 2 in by adding its marker file and the archive to the folder that already serves as
  // drive D.
  const auto insertDisc = [this] {
    m_library.write("disc/library.#02", "");
    m_library.write("disc/RUSSIAN/Classics/VOINA.RAR", WriteStoredRar({RarEntry{"VOINA.TXT", BookText("VOINA", 50)}}));
  };
  EXPECT_EQ(boxesShownBy([&] { frame().reopenBooks(); }, insertDisc), std::vector<QString>{prompt});
  ASSERT_EQ(openRecords(), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(frame().openBookList()[0].frame->view()->text().substr(0, 5), "VOINA");
}

// An early unpacking that fails shows nothing; the opening then says what an opening says.
TEST_F(ReopenedBooksTest, AFailedEarlyUnpackingGivesTheMessageOfAnOpening) {
  const std::string archive = m_library.file("disc/RUSSIAN/Classics/NOS.RAR");
  // The order matters: the first case removes the archive, and the second writes a file that is no
  // archive in its place.
  const struct {
    const char* fault;
    std::function<void()> make;
  } faults[] = {
      {"no archive", [&] { std::filesystem::remove(archive); }},
      {"not an archive", [&] { m_library.write("disc/RUSSIAN/Classics/NOS.RAR", "not a RAR archive at all"); }},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.fault);
    fault.make();
    // The message of a plain opening is taken first and then expected from the reopening, so the
    // test does not depend on its wording. The count of one below keeps two empty lists from
    // passing as equal.
    const std::vector<QString> opening = boxesShownBy([&] { EXPECT_FALSE(frame().OpenBook(m_table[1])); });
    ASSERT_EQ(opening.size(), 1u);
    startWithBooksOpen("1");
    EXPECT_EQ(boxesShownBy([&] { frame().reopenBooks(); }), opening);
    EXPECT_TRUE(openRecords().empty());
  }
}

TEST_F(OpenBooksTest, ABookNotInTheHistoryOpensAtTheTop) {
  CBookViewFrame* book = openAndGetFrame(1);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->view()->firstVisibleLine(), 0);
  EXPECT_EQ(book->view()->selectionStart(), 0);
}

TEST_F(OpenBooksTest, ClosingTheSecondOfThreeKeepsTheOthersInOrderAndRemembersItsLine) {
  CBookViewFrame* first = openAndGetFrame(0);
  CBookViewFrame* second = openAndGetFrame(1);
  CBookViewFrame* third = openAndGetFrame(2);
  ASSERT_TRUE(first && second && third);
  second->view()->ScrollToLine(40);
  // The history keeps the place as an offset of the file, whichever layout shows it.
  const int topChar = second->view()->fileOffsetOf(second->view()->lineIndex(40));
  closeBook(second);
  EXPECT_EQ(openRecords(), (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(frame().openBookList()[0].frame, first);
  EXPECT_EQ(frame().openBookList()[1].frame, third);
  // The newest entry comes first. It holds the record, the line and the file offset, and the store
  // keeps the same three numbers as text under the key "0".
  EXPECT_EQ(m_history.entries()[0], (HistoryEntry{1, 40, topChar}));
  EXPECT_EQ(m_historyStore.readText("History", "0", ""), "1 40 " + std::to_string(topChar));
  // Reopened, it stands where the reader stopped.
  CBookViewFrame* again = openAndGetFrame(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->view()->firstVisibleLine(), 40);
}

TEST_F(OpenBooksTest, TwoWindowsOfOneBookBothReportAndTheLastClosedStays) {
  CBookViewFrame* one = openAndGetFrame(2);
  CBookViewFrame* two = openAndGetFrame(2);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one, two);
  one->view()->ScrollToLine(10);
  two->view()->ScrollToLine(30);
  m_historyStore.clearWriteLog();
  closeBook(one);
  EXPECT_EQ(m_history.lookup(2), 10);
  closeBook(two);
  EXPECT_EQ(m_history.lookup(2), 30);
  EXPECT_EQ(m_historyStore.writeLog().size(), 32u);
  EXPECT_TRUE(frame().openBookList().empty());
  // The second closing replaced the entry of the first, as both are record 2; the next place in
  // the history is still unused.
  EXPECT_EQ(m_history.entries()[1].recordIndex, -1);
}

TEST_F(OpenBooksTest, BooksStillOpenReportWhenTheMainWindowGoes) {
  CBookViewFrame* first = openAndGetFrame(0);
  CBookViewFrame* second = openAndGetFrame(1);
  ASSERT_TRUE(first && second);
  first->view()->ScrollToLine(7);
  second->view()->ScrollToLine(9);
  // Destroys the main window with both books open and no closing of either by the test.
  m_fixture.reset();
  // A fresh history read from the same store shows that the lines were written there and not only
  // kept in memory.
  ReadingHistory stored(m_historyStore);
  stored.load();
  EXPECT_EQ(stored.lookup(0), 7);
  EXPECT_EQ(stored.lookup(1), 9);
}

TEST_F(OpenBooksTest, CancellingTheDiscPromptLeavesNoWindowAndNoEntry) {
  m_history.remember(3, 12);
  // The call to remember wrote to the store; clearing the log leaves only what the cancelled
  // opening might write, which must be nothing.
  m_historyStore.clearWriteLog();
  QString prompt;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    prompt = box.text();
    box.button(QMessageBox::Cancel)->click();
  });
  EXPECT_FALSE(frame().OpenBook(m_table[3]));
  EXPECT_EQ(prompt, QStringLiteral("Вставьте диск номер 2 в драйв D: (%1)").arg(QString::fromStdString(m_library.file("disc"))));
  EXPECT_TRUE(frame().openBookList().empty());
  EXPECT_TRUE(frame().mdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(m_historyStore.writeLog().empty());
}

TEST_F(OpenBooksTest, AMissingArchiveSaysSoAndOpensNothing) {
  std::filesystem::remove(m_library.file("disc/RUSSIAN/Classics/NOS.RAR"));
  QString text;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    text = box.text();
    box.accept();
  });
  EXPECT_FALSE(frame().OpenBook(m_table[1]));
  // The message names the path with its drive letter, not the temporary folder behind it. Only the
  // beginning is compared, so the reason that follows may vary.
  EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open D:\\RUSSIAN\\Classics\\NOS.RAR"))) << text.toStdString();
  EXPECT_TRUE(frame().openBookList().empty());
}

TEST_F(OpenBooksTest, ABookChosenInTheHistoryWindowOpensThroughTheFrameAtItsLine) {
  // The later entry goes to the top, so record 1 is in row 0 and record 2 in row 1, the row that
  // is double-clicked below. Its stored line is 30, which tells the two apart.
  m_history.remember(2, 30);
  m_history.remember(1, 12);
  frame().OnHistory();
  auto* history = dynamic_cast<CHistoryListFrame*>(frame().historyFrame());
  ASSERT_NE(history, nullptr);
  CHistoryListCtrl& list = history->list();
  ASSERT_EQ(list.itemCount(), 2);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 1)).center());
  ASSERT_EQ(openRecords(), (std::vector<std::int32_t>{2}));
  CBookViewFrame* book = frame().openBookList().back().frame;
  EXPECT_EQ(book->view()->firstVisibleLine(), 30);
  EXPECT_EQ(frame().mdiArea()->activeSubWindow(), book);
}

TEST_F(OpenBooksTest, ABookClosedInANarrowWindowOpensWithTheSameTextAtTheTopInAWideOne) {
  CBookViewFrame* narrow = openAndGetFrame(4);
  ASSERT_NE(narrow, nullptr);
  const int wideWidth = narrow->width();
  narrow->resize(wideWidth / 2, narrow->height());
  CBookView* view = narrow->view();
  view->ScrollToLine(100);
  const int topChar = view->lineIndex(100);
  // Copied into a string of its own, as the text it comes from belongs to the view that is closed
  // next.
  const std::string topText(view->text().substr(static_cast<std::size_t>(topChar), 30));
  // The history keeps the place as an offset of the file, whichever layout shows it.
  const int topFileChar = view->fileOffsetOf(topChar);
  closeBook(narrow);
  ASSERT_EQ(m_history.lookupFirstVisibleChar(4), topFileChar);
  // A new book window takes the size of the one last sized: another book widened makes it wide.
  CBookViewFrame* other = openAndGetFrame(0);
  ASSERT_NE(other, nullptr);
  other->resize(wideWidth, other->height());
  closeBook(other);

  CBookViewFrame* wide = openAndGetFrame(4);
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(wide->width(), wideWidth);
  CBookView* reopened = wide->view();
  const int top = reopened->firstVisibleLine();
  EXPECT_LT(top, 100) << "the wider window holds the same text in fewer lines";
  // The old top character must lie from the start of the top line up to, but not including, the
  // start of the next. It need not begin the line, because the lines break elsewhere at this
  // width.
  EXPECT_LE(reopened->lineIndex(top), topChar);
  EXPECT_GT(reopened->lineIndex(top + 1), topChar) << "the character at the top is in the first line";
  // The 30 characters may start late in the line and run on into the next, so 200 are searched
  // instead of one line.
  EXPECT_NE(std::string(reopened->text().substr(static_cast<std::size_t>(reopened->lineIndex(top)), 200))
                .find(topText),
            std::string::npos);
  EXPECT_EQ(reopened->selectionStart(), reopened->lineIndex(top)) << "the caret at the top line's start";
}

// Values as an older program or a damaged file leave them: without a usable place in the text the
// stored line holds.
TEST_F(OpenBooksTest, AStoredPlaceInTheTextWinsOnlyWhenItIsInTheText) {
  CBookViewFrame* probe = openAndGetFrame(0);
  ASSERT_NE(probe, nullptr);
  const int line30 = probe->view()->fileOffsetOf(probe->view()->lineIndex(30));
  const int length = static_cast<int>(probe->view()->fileText().size());
  closeBook(probe);
  const struct {
    std::string value;
    int line;
  } cases[] = {
      {"0 25", 25},
      {"0 25 " + std::to_string(line30), 30},
      {"0 25 " + std::to_string(line30 + 3), 30},  // inside line 30: the line that holds it
      {"0 25 0", 0},
      {"0 25 " + std::to_string(length + 1), 25},
      {"0 25 99999999", 25},
      {"0 25 -8", 25},
      {"0 25 abc", 25},
  };
  for (const auto& c : cases) {
    // Written anew on each turn, since closing the book at the end of the turn before stored its
    // own place under this key. load() then takes the value in as a new session would.
    m_historyStore.writeText("History", "0", c.value);
    m_history.load();
    CBookViewFrame* book = openAndGetFrame(0);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->view()->firstVisibleLine(), c.line) << c.value;
    EXPECT_EQ(book->view()->selectionStart(), book->view()->lineIndex(c.line)) << c.value;
    closeBook(book);
  }
}

TEST_F(OpenBooksTest, AFontChangeKeepsTheFirstVisibleLineOfEveryOpenBook) {
  CBookViewFrame* first = openAndGetFrame(0);
  CBookViewFrame* second = openAndGetFrame(1);
  ASSERT_TRUE(first && second);
  first->view()->ScrollToLine(50);
  second->view()->ScrollToLine(120);
  // The tops are noted as characters, not as line numbers, because a bigger font may change how
  // many lines come before them.
  const int firstTop = first->view()->lineIndex(50);
  const int secondTop = second->view()->lineIndex(120);
  QFont bigger = frame().viewSettings().viewFont;
  bigger.setPointSizeF(22.5);
  // Queues the answer that the font dialog gives when onViewFont asks; without the queue a real
  // dialog would be needed.
  m_fixture->dialogs->fontAnswers.push_back(CommonDialogs::FontChoice{bigger, Qt::red});
  frame().onViewFont();
  // The lines wrap anew in the bigger font; the text that was at the top stays there.
  for (auto [book, top] : {std::pair{first, firstTop}, std::pair{second, secondTop}}) {
    EXPECT_EQ(book->view()->lineIndex(book->view()->firstVisibleLine()), top);
    EXPECT_EQ(book->view()->textColor(), QColor(Qt::red));
  }
  m_fixture->dialogs->colourAnswers.push_back(QColor(0x80, 0x80, 0x80));
  frame().onViewBackground();
  EXPECT_EQ(first->view()->backgroundColor(), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(second->view()->backgroundColor(), QColor(0x80, 0x80, 0x80));
}

// The status bar's place is read again as soon as the book's lines are laid out anew, not at the
// next look of its timer, and the pane is placed for it before anything is painted.
TEST_F(OpenBooksTest, TheStatusBarsLineCountFollowsAFontChangeAtOnce) {
  CBookViewFrame* book = openAndGetFrame(4);
  ASSERT_NE(book, nullptr);
  frame().updatePlacePane();
  const QString before = frame().placePane()->text();
  ASSERT_TRUE(before.contains(QStringLiteral("строка"))) << qPrintable(before);
  QFont bigger = frame().viewSettings().viewFont;
  bigger.setPointSizeF(22.5);
  m_fixture->dialogs->fontAnswers.push_back(CommonDialogs::FontChoice{bigger, Qt::black});
  // A pane placed for a short text, as at the end of a book.
  frame().placePane()->setText(QStringLiteral("1%"));
  // Runs the pending layout of the status bar, so the width measured next is that of the short
  // text. After onViewFont no events are run, so the wider pane has to come from that call itself.
  QCoreApplication::sendPostedEvents(frame().statusBar(), QEvent::LayoutRequest);
  const int shortWidth = frame().placePane()->width();
  frame().onViewFont();
  EXPECT_NE(frame().placePane()->text(), before);
  // The expected text is made from the view as it is now, so a pane that still counted the old
  // lines would differ.
  EXPECT_EQ(frame().placePane()->text(), PlaceText(PlaceIn(*book->view())));
  // Placed for its new text at once, so that the picture painted next shows it whole.
  EXPECT_GT(frame().placePane()->width(), shortWidth);
  EXPECT_GE(frame().placePane()->width(), frame().placePane()->sizeHint().width());
}

}  // namespace

namespace {

TEST_F(OpenBooksTest, ASearchInABookThatFindsNothingSaysSoInTheStatusBar) {
  CBookViewFrame* book = openAndGetFrame(0);
  ASSERT_NE(book, nullptr);
  TextSearch search;
  search.what = "KAPITAN";
  search.down = true;
  // A search that succeeds first shows that finding leaves the status bar empty, so the message
  // below comes from the failed one.
  ASSERT_TRUE(book->view()->findText(search));
  EXPECT_TRUE(frame().statusBar()->currentMessage().isEmpty());
  // The search takes bytes in the book's own page. This book is in 866, so Cyrillic is converted;
  // "KAPITAN" is plain ASCII and needs no conversion.
  search.what = Utf8ToOem("нигде нет");
  EXPECT_FALSE(book->view()->findText(search));
  EXPECT_EQ(frame().statusBar()->currentMessage(), QStringLiteral("Текст не найден"));
}

TEST_F(OpenBooksTest, TheSessionsEndWithNothingRunningClosesTheWindowAtOnceWithThePositionsSaved) {
  // Made before the signal is raised, as the default action of SIGTERM would end the test process.
  TerminationRequest termination;
  QObject::connect(&termination, &TerminationRequest::requested, &frame(), &CMainFrame::onSessionEnding);
  CBookViewFrame* first = openAndGetFrame(0);
  ASSERT_NE(first, nullptr);
  first->view()->ScrollToLine(7);
  ::raise(SIGTERM);
  // The request arrives through the event loop, so events are run until the window hides, in at
  // most 100 passes; a window that stays open fails the check below instead of hanging the test.
  for (int turn = 0; turn < 100 && frame().isVisible(); ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(frame().isVisible());
  m_fixture.reset();
  ReadingHistory stored(m_historyStore);
  stored.load();
  EXPECT_EQ(stored.lookup(0), 7);
}

}  // namespace

namespace {

// On an X server a window is active only when someone gives it the focus, and without a window
// manager nobody does; the server still hands it the keys while the pointer is over it. Those
// keys go to the main window's focus child, so that is where an opened book must put its view.
class OpenBooksUnderX : public OpenBooksTest {
 protected:
  void SetUp() override {
    // Skipping before the base SetUp saves writing the library; GoogleTest then leaves out the
    // test body as well.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "not on X11; the suite runs this test under xvfb-run";
    }
    OpenBooksTest::SetUp();
    // Takes away the active window, as on a server without a window manager. The application then
    // has no focus widget, and only the main window's own focus child decides where the keys go.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
  }
  // A key as the X server delivers it: to the main window, not to a widget in it.
  void pressOnTheWindow(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(frame().windowHandle(), key, modifiers);
  }
};

// The two ways a reader opens a book here; each leaves a different list window that must get the
// keys back.
enum class Chooser { BookList, HistoryDoubleClick };

TEST_F(OpenBooksUnderX, TheOpenedBookTakesTheKeysAndItsCloseHandsThemBack) {
  // Gives the history window a row to double-click, whatever else the loop adds to it.
  m_history.remember(2, 0);
  for (const Chooser chooser : {Chooser::BookList, Chooser::HistoryDoubleClick}) {
    const char* how = chooser == Chooser::BookList ? "from the book list" : "from the history";
    CBookViewFrame* book = nullptr;
    QMdiSubWindow* before = nullptr;
    if (chooser == Chooser::BookList) {
      frame().OnBookList();
      // The window that was in front before the opening, to be compared with the one active after
      // the book closes.
      before = frame().bookListFrame();
      // What the list's choice runs.
      book = openAndGetFrame(0);
    } else {
      frame().OnHistory();
      before = frame().historyFrame();
      auto* history = dynamic_cast<CHistoryListFrame*>(before);
      ASSERT_NE(history, nullptr);
      CHistoryListCtrl& list = history->list();
      ASSERT_GE(list.itemCount(), 1);
      QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(0, 1)).center());
      ASSERT_FALSE(frame().openBookList().empty());
      book = frame().openBookList().back().frame;
    }
    ASSERT_NE(book, nullptr) << how;
    EXPECT_EQ(frame().mdiArea()->activeSubWindow(), book) << how;
    // Asks the frame for its focus child, which is set even though the window is not active.
    EXPECT_EQ(frame().focusWidget(), book->view()) << how;
    pressOnTheWindow(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(book->view()->firstVisibleLine(), 0) << how << ": Ctrl+End reached the book";

    closeBook(book);
    EXPECT_EQ(frame().activeChild(), before) << how;
    QWidget* focus = frame().focusWidget();
    // The focus may rest on the list's sub-window itself or on a widget inside it; both bring the
    // keys back to the list.
    EXPECT_TRUE(focus == before || before->isAncestorOf(focus)) << how;
  }
}

TEST_F(OpenBooksTest, AHardWrappedBookOpensAsParagraphsAndItsLayoutIsAChoicePerBook) {
  CBookViewFrame* book = openAndGetFrame(5);
  ASSERT_NE(book, nullptr);
  QAction* paragraphs = frame().commandAction(CommandId::ParagraphLayout);
  QAction* asInFile = frame().commandAction(CommandId::AsInFileLayout);
  EXPECT_EQ(book->view()->bookLayout(), BookLayout::Paragraphs) << "paragraphs unless chosen otherwise";
  EXPECT_TRUE(paragraphs->isEnabled() && paragraphs->isChecked());
  EXPECT_FALSE(asInFile->isChecked());
  // Joining the wrapped lines into paragraphs changes the text's length, so equal sizes would mean
  // that the file's lines are shown.
  EXPECT_NE(book->view()->text().size(), book->view()->fileText().size());

  asInFile->trigger();
  EXPECT_EQ(book->view()->bookLayout(), BookLayout::AsInFile);
  EXPECT_EQ(book->view()->text(), book->view()->fileText());
  EXPECT_TRUE(asInFile->isChecked());
  EXPECT_FALSE(paragraphs->isChecked());
  // The key is the record and the value the layout: 1 for the file's own lines, 0 for paragraphs,
  // as the end of this test checks.
  EXPECT_EQ(m_fixture->settings.readInt("Layout", "5", -1), 1);
  closeBook(book);

  // Another book keeps its own choice; this one comes back as the reader left it.
  CBookViewFrame* other = openAndGetFrame(4);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->view()->bookLayout(), BookLayout::Paragraphs);
  EXPECT_TRUE(paragraphs->isChecked());
  CBookViewFrame* again = openAndGetFrame(5);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->view()->bookLayout(), BookLayout::AsInFile);
  EXPECT_TRUE(asInFile->isChecked());
  // Both books are open with different layouts, so changing the active window must change the
  // check marks without any new choice.
  frame().mdiArea()->setActiveSubWindow(other);
  EXPECT_TRUE(paragraphs->isChecked()) << "the items show the active book's choice";

  frame().mdiArea()->setActiveSubWindow(again);
  paragraphs->trigger();
  EXPECT_EQ(again->view()->bookLayout(), BookLayout::Paragraphs);
  EXPECT_EQ(m_fixture->settings.readInt("Layout", "5", -1), 0);
}

TEST_F(OpenBooksTest, TheSpeedOfScrollingByItselfIsRememberedForEveryBookAndItsItemShowsWhileItRuns) {
  // Written before the opening, as a book takes its speed when it opens.
  m_fixture->settings.writeInt("View", "AutoScrollSpeed", 7);
  CBookViewFrame* book = openAndGetFrame(5);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->view()->autoScrollSpeed(), 7);
  QAction* autoScroll = frame().commandAction(CommandId::AutoScroll);
  ASSERT_TRUE(autoScroll->isEnabled());
  EXPECT_FALSE(autoScroll->isChecked());
  autoScroll->trigger();
  EXPECT_TRUE(book->view()->autoScrolling());
  EXPECT_TRUE(autoScroll->isChecked());
  // While the text scrolls by itself, Down raises the speed by one step, here from 7 to 8, and the
  // new value is stored at once.
  QTest::keyClick(book->view(), Qt::Key_Down);
  EXPECT_EQ(m_fixture->settings.readInt("View", "AutoScrollSpeed", -1), 8);
  QTest::keyClick(book->view(), Qt::Key_Escape);
  EXPECT_FALSE(book->view()->autoScrolling());
  EXPECT_FALSE(autoScroll->isChecked());

  CBookViewFrame* other = openAndGetFrame(4);
  ASSERT_NE(other, nullptr);
  // The other book starts at 8, so the speed is one value for all books, unlike the layout, which
  // is kept by record.
  EXPECT_EQ(other->view()->autoScrollSpeed(), 8);
}

TEST_F(OpenBooksTest, JustifiedLinesAreOneChoiceForEveryBookKeptWithTheViewSettings) {
  CBookViewFrame* first = openAndGetFrame(5);
  ASSERT_NE(first, nullptr);
  QAction* justify = frame().commandAction(CommandId::JustifyLines);
  EXPECT_TRUE(justify->isEnabled() && justify->isCheckable());
  EXPECT_FALSE(justify->isChecked()) << "ragged unless chosen";
  EXPECT_FALSE(first->view()->justified());

  justify->trigger();
  EXPECT_TRUE(justify->isChecked());
  EXPECT_TRUE(first->view()->justified()) << "an open book follows";
  // The key carries no record number: one value serves all books, which is why an open book and
  // one opened later both follow it.
  EXPECT_EQ(m_fixture->settings.readInt("Font", "ViewJustified", -1), 1);
  CBookViewFrame* second = openAndGetFrame(4);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->view()->justified()) << "a book opened after";
  // Settings loaded afresh from the same store stand for the next session, so the choice must have
  // been written and not only held by the frame.
  ViewSettings loaded;
  loaded.load(m_fixture->settings, DriveTable());
  EXPECT_TRUE(loaded.justified) << "kept for the next session";

  justify->trigger();
  EXPECT_FALSE(justify->isChecked());
  EXPECT_FALSE(first->view()->justified());
  EXPECT_FALSE(second->view()->justified());
  EXPECT_EQ(m_fixture->settings.readInt("Font", "ViewJustified", -1), 0);
}

TEST_F(OpenBooksTest, ABookClosedInOneLayoutReopensAtTheSameSentenceInTheOther) {
  for (const bool closedAsParagraphs : {true, false}) {
    // The stored layout is read at the opening, so it is set before the book opens and changed
    // below while the book is closed.
    m_fixture->settings.writeInt("Layout", "5", closedAsParagraphs ? 0 : 1);
    CBookViewFrame* book = openAndGetFrame(5);
    ASSERT_NE(book, nullptr);
    CBookView* view = book->view();
    view->ScrollToLine(closedAsParagraphs ? 40 : 90);
    // The first sentence that begins on the top line.
    const std::string top(view->text().substr(static_cast<std::size_t>(view->firstVisibleChar())));
    // The numbered word at the end of a sentence serves as its mark. The book is in 866, so the
    // word is converted before looking for it in the view's bytes.
    const std::size_t mark = top.find(Utf8ToOem("фраза"));
    ASSERT_NE(mark, std::string::npos);
    // Cut before the full stop, which the check below adds again: without it "фраза12" would also
    // be found in "фраза120".
    const std::string sentence = top.substr(mark, top.find('.', mark) - mark);
    closeBook(book);

    m_fixture->settings.writeInt("Layout", "5", closedAsParagraphs ? 1 : 0);
    CBookViewFrame* reopened = openAndGetFrame(5);
    ASSERT_NE(reopened, nullptr);
    CBookView* shown = reopened->view();
    EXPECT_EQ(shown->bookLayout(), closedAsParagraphs ? BookLayout::AsInFile : BookLayout::Paragraphs);
    const int first = shown->firstVisibleLine();
    // Three lines are taken because the mark may come after the top line; the sentence has to be
    // near the top of the page, not merely somewhere in the book.
    const std::string page(shown->text().substr(static_cast<std::size_t>(shown->lineIndex(first)),
                                                static_cast<std::size_t>(shown->lineIndex(first + 3) - shown->lineIndex(first))));
    EXPECT_NE(page.find(sentence + "."), std::string::npos) << closedAsParagraphs << " " << sentence;
    // A book opened at its top would have lost the place.
    EXPECT_GT(first, 0);
    closeBook(reopened);
  }
}

}  // namespace

namespace {

// What the reader sees of a view's text, from one character on.
QString ShownFrom(const CBookView& view, int from, int count) {
  // The view's text is not UTF-8; its bytes are decoded with the view's own characters. Both from
  // and count are in units of that text.
  return QString::fromStdU16String(DecodeFrom(view.text().substr(static_cast<std::size_t>(from),
                                                                 static_cast<std::size_t>(count)),
                                              view.characters()));
}

TEST_F(OpenBooksTest, ABookInAnotherCodePageShowsInItAndItsBoxesShowAsDrawn) {
  struct Case {
    int record;
    TextCodePage page;
  };
  for (const Case c : {Case{0, TextCodePage::Dos866}, Case{6, TextCodePage::Koi8R}, Case{7, TextCodePage::Utf8}}) {
    CBookViewFrame* book = openAndGetFrame(c.record);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->book().page, c.page) << c.record;
    // The page was found from the book's bytes: no page was chosen, so the check mark stays on the
    // automatic item.
    EXPECT_TRUE(frame().commandAction(CommandId::CodePageAuto)->isChecked());
    EXPECT_TRUE(frame().commandAction(CommandId::CodePageAuto)->isEnabled());
    if (c.record != 0) {
      CBookView* view = book->view();
      // In paragraphs the rows of the table might be joined or moved; as in the file they stand at
      // known offsets.
      view->setBookLayout(BookLayout::AsInFile);
      // 25 is 7 + 2 + 7 + 2 + 7: three rows and the two line ends between them.
      EXPECT_EQ(ShownFrom(*view, 0, 25), QStringLiteral("╔═════╗\r\n║ Бал ║\r\n╚═════╝"));
      // Offsets count the file's characters: one a code point in UTF-8 too.
      EXPECT_EQ(view->fileText().size(), static_cast<std::size_t>(QString::fromStdString(ProseWithATable(200)).size()));
      view->setSelection(0, 7);
      EXPECT_EQ(view->selectedText(), QStringLiteral("╔═════╗"));
    }
    closeBook(book);
  }
}

TEST_F(OpenBooksTest, TheCodePageIsAChoicePerBookThatKeepsThePlaceAndIsRemembered) {
  CBookViewFrame* book = openAndGetFrame(7);
  ASSERT_NE(book, nullptr);
  CBookView* view = book->view();
  view->setBookLayout(BookLayout::AsInFile);
  view->ScrollToLine(120);
  const int top = view->fileOffsetOf(view->firstVisibleChar());
  const QString topText = ShownFrom(*view, view->firstVisibleChar(), 12);
  ASSERT_GT(top, 0);
  // Makes sure the sample holds Cyrillic letters, which read differently in another page; digits
  // and spaces would look the same and prove nothing.
  ASSERT_TRUE(topText.contains(QRegularExpression(QStringLiteral("[а-я]")))) << topText.toStdString();

  // Read as 866 the UTF-8 bytes are two characters each: the same line is further on.
  frame().commandAction(CommandId::CodePageDos866)->trigger();
  EXPECT_EQ(book->book().page, TextCodePage::Dos866);
  EXPECT_TRUE(frame().commandAction(CommandId::CodePageDos866)->isChecked());
  EXPECT_GT(view->fileOffsetOf(view->firstVisibleChar()), top);
  // Stored under the record's number, so the choice belongs to this book.
  EXPECT_EQ(m_fixture->settings.readText("CodePage", "7", ""), "866");
  EXPECT_NE(ShownFrom(*view, view->firstVisibleChar(), 12), topText);

  frame().commandAction(CommandId::CodePageAuto)->trigger();
  EXPECT_EQ(book->book().page, TextCodePage::Utf8);
  // Going back gives exactly the old offset and the old text, so a change of page loses neither
  // the place nor the bytes.
  EXPECT_EQ(view->fileOffsetOf(view->firstVisibleChar()), top);
  EXPECT_EQ(ShownFrom(*view, view->firstVisibleChar(), 12), topText);
  EXPECT_EQ(m_fixture->settings.readText("CodePage", "7", ""), "Auto");

  frame().commandAction(CommandId::CodePageKoi8R)->trigger();
  closeBook(book);
  CBookViewFrame* again = openAndGetFrame(7);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->book().page, TextCodePage::Koi8R) << "the choice is remembered";
  EXPECT_TRUE(frame().commandAction(CommandId::CodePageKoi8R)->isChecked());
  CBookViewFrame* other = openAndGetFrame(6);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(frame().commandAction(CommandId::CodePageAuto)->isChecked()) << "another book keeps its own";
}

TEST_F(OpenBooksTest, FindAndCopySeeTheBoxesAndLettersOfTheBooksOwnPage) {
  CBookViewFrame* koi8 = openAndGetFrame(6);
  ASSERT_NE(koi8, nullptr);
  TextSearch search;
  // The search text must be in the characters of the view it starts from. The result is
  // dereferenced without a check, which relies on the page having these letters. Typed in
  // capitals, it still finds "Бал", as the search ignores case here.
  search.what = *EncodeIn(u"БАЛ", koi8->view()->characters());
  ASSERT_TRUE(koi8->view()->findText(search));
  EXPECT_EQ(koi8->view()->selectedText(), QStringLiteral("Бал"));
  // Find next in a book of another page looks for the same characters there.
  CBookViewFrame* utf8 = openAndGetFrame(7);
  ASSERT_NE(utf8, nullptr);
  // The last search is shared by the open books. This view has other characters than the one the
  // search was typed in, so the text has to be carried over as letters and not as bytes.
  utf8->view()->findNext();
  EXPECT_EQ(utf8->view()->selectedText(), QStringLiteral("Бал"));
  search.what = *EncodeIn(u"═╝", utf8->view()->characters());
  ASSERT_TRUE(utf8->view()->findText(search));
  EXPECT_EQ(utf8->view()->selectedText(), QStringLiteral("═╝"));
  CBookViewFrame* dos = openAndGetFrame(0);
  ASSERT_NE(dos, nullptr);
  // KAPITAN holds no box characters, so the search carried over from the UTF-8 book must leave the
  // selection empty and not stop at some other text.
  dos->view()->findNext();
  EXPECT_TRUE(dos->view()->selectedText().isEmpty()) << "no box in that book";
}

}  // namespace
