#include "app/index_controller.h"
#include "app/main_frame.h"
#include "app/search_window.h"
#include "catalogue/book_table.h"
#include "frame_fixture.h"
#include "history/reading_history.h"
#include "lists/search_results_ctrl.h"
#include "platform/codepage.h"
#include "support/dbase_writer.h"
#include "support/rar_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// A book of numbered lines about the sea in code page 866, with one sentence of its own far down.
std::vector<std::uint8_t> SeaBook(const std::string& own, int lines = 400) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += Utf8ToOem("Строка " + std::to_string(i) + ": волны шумели у берега, море было серым.") + "\r\n";
    if (i == lines - 60) {
      text += Utf8ToOem(own) + "\r\n";
    }
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Key presses of each character, as a Russian keyboard gives them (QTest's only know ASCII).
void TypeInto(QWidget& widget, const QString& text) {
  for (const QChar character : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&widget, &release);
  }
}

class SavedDataHome {
 public:
  explicit SavedDataHome(const std::string& folder) {
    if (const char* value = std::getenv("XDG_DATA_HOME")) {
      m_value = value;
    }
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~SavedDataHome() {
    if (m_value) {
      ::setenv("XDG_DATA_HOME", m_value->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

 private:
  std::optional<std::string> m_value;
};

const char* const kOwnSentence = "Капитан долго смотрел на тихое вечернее море и молчал.";

// Three readable books on disc 1 in drive D, one archive that is no archive, and the index of the
// session in a data folder of its own.
class BookSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library.write("disc/library.#01", "");
    m_library.write("disc/RUSSIAN/Classics/KAPITAN.RAR",
                    WriteStoredRar({RarEntry{"KAPITAN.TXT", SeaBook("Шхуна стояла у причала.")}}));
    m_library.write("disc/RUSSIAN/Classics/MORE.RAR", WriteStoredRar({RarEntry{"MORE.TXT", SeaBook(kOwnSentence)}}));
    m_library.write("disc/RUSSIAN/Classics/BEREG.RAR",
                    WriteStoredRar({RarEntry{"BEREG.TXT", SeaBook("Капитан сошёл на берег.")}}));
    m_library.write("disc/RUSSIAN/Classics/BROKEN.RAR", "no archive at all");
    const std::string catalogue = m_library.write("textsr.dbf", WriteCatalogue(catalogueRows()));
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    ASSERT_TRUE(m_table.load(catalogue.c_str(), messages, listener));
    m_fixture = makeFixture();
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    frame().viewSettings().cdDrive = 'D';
  }

  virtual std::vector<CatalogueRow> catalogueRows() const {
    return {MakeCatalogueRow("Пушкин А.С.", "Капитан", "классика", 1, "KAPITAN", 1, 0),
            MakeCatalogueRow("Гоголь Н.В.", "Море", "классика", 2, "MORE", 1, 0),
            MakeCatalogueRow("Гоголь Н.В.", "Берег", "классика", 3, "BEREG", 1, 0),
            MakeCatalogueRow("Толстой Л.Н.", "Обрыв", "классика", 4, "BROKEN", 1, 0)};
  }
  std::unique_ptr<FrameFixture> makeFixture() {
    return std::make_unique<FrameFixture>([this](MainFrameDependencies& d) { d.history = &m_history; }, &m_table);
  }
  CMainFrame& frame() { return m_fixture->frame(); }
  void indexAll() {
    frame().indexing().start(m_table, m_fixture->drives, 'D');
    frame().indexing().wait();
  }
  CSearchWindow& openSearch() {
    m_fixture->press(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    CSearchWindow* window = frame().searchWindow();
    EXPECT_NE(window, nullptr);
    return *window;
  }
  static bool AnyMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) {
        return true;
      }
    }
    return false;
  }

  TempDir m_library;
  TempDir m_data;
  SavedDataHome m_dataHome{m_data.path().string()};
  BookTable m_table;
  MemorySettingsStore m_historyStore;
  ReadingHistory m_history{m_historyStore};
  std::unique_ptr<FrameFixture> m_fixture;
};

TEST_F(BookSearchTest, IndexingCountsEveryBookAndTheArchiveThatFailsWithoutAMessage) {
  indexAll();
  const IndexingProgress progress = frame().indexing().progress();
  EXPECT_TRUE(progress.finished);
  EXPECT_EQ(progress.total, 4U);
  EXPECT_EQ(progress.done, 4U);
  EXPECT_EQ(progress.failed, 1U);
  EXPECT_EQ(frame().indexing().pane()->text(), QStringLiteral("Индексация: 4 из 4, не прочитано: 1"));
  EXPECT_FALSE(AnyMessageBox());
  ASSERT_EQ(frame().indexing().discs().size(), 1U);
  EXPECT_TRUE(std::filesystem::exists(frame().indexing().discs()[0].indexFile));
  EXPECT_EQ(frame().indexing().discs()[0].indexFile.parent_path(), m_data.path() / "Pagorin" / "index");
}

TEST_F(BookSearchTest, PausedIndexingDoesNothingAndQuittingEndsItAtOnce) {
  frame().indexing().pauseAction()->trigger();
  frame().indexing().start(m_table, m_fixture->drives, 'D');
  QTest::qWait(300);
  EXPECT_EQ(frame().indexing().progress().done, 0U);
  EXPECT_TRUE(frame().indexing().pane()->text().endsWith(QStringLiteral("(пауза)")));
  frame().close();
  EXPECT_TRUE(frame().indexing().progress().finished);
  EXPECT_EQ(frame().indexing().progress().done, 0U);
}

TEST_F(BookSearchTest, TheNextStartIndexesOnlyTheBooksThatChanged) {
  indexAll();
  frame().close();
  m_fixture.reset();
  // One book changes; the others stay as they were indexed.
  m_library.write("disc/RUSSIAN/Classics/BEREG.RAR",
                  WriteStoredRar({RarEntry{"BEREG.TXT", SeaBook("Лодку вытащили на песок у маяка.", 420)}}));
  m_fixture = makeFixture();
  m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
  indexAll();
  EXPECT_EQ(frame().indexing().progress().done, 4U);
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("маяка"));
  search.searchNow();
  ASSERT_EQ(search.results().itemCount(), 1);
  EXPECT_EQ(search.results().itemData(0), 2);
  search.queryField().setText(QStringLiteral("сошёл"));
  search.searchNow();
  EXPECT_EQ(search.results().itemCount(), 0);
}

TEST_F(BookSearchTest, ATypedSentenceFindsItsBookFirstAndEnterOpensItThereSelected) {
  indexAll();
  CSearchWindow& search = openSearch();
  EXPECT_EQ(search.coverageLabel().text(), QStringLiteral("В индексе 4 из 4 книг"));
  TypeInto(search.queryField(), QStringLiteral("смотрел на тихое море"));
  // Searched once the typing pauses.
  ASSERT_TRUE(QTest::qWaitFor([&] { return search.results().itemCount() > 0; }, 3000));
  EXPECT_EQ(search.results().itemData(0), 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !search.results().itemText(0, CSearchResultsCtrl::kSnippetColumn).empty(); }, 5000));
  EXPECT_EQ(AnsiToUtf8(search.results().itemText(0, CSearchResultsCtrl::kSnippetColumn)),
            "Капитан долго [смотрел] [на] [тихое] вечернее [море] и молчал.");

  QTest::keyClick(&search.queryField(), Qt::Key_Return);
  ASSERT_EQ(frame().openBookList().size(), 1U);
  EXPECT_EQ(frame().openBookList().back().book->recordIndex, 1);
  CBookView* view = frame().openBookList().back().frame->view();
  EXPECT_EQ(view->selectedText(), QStringLiteral("смотрел на тихое вечернее море"));
  const int line = view->lineFromChar(view->selectionStart());
  EXPECT_GE(line, view->firstVisibleLine());
  EXPECT_LT(line, view->firstVisibleLine() + view->linesPerPage());
  EXPECT_GT(view->firstVisibleLine(), 100);
  EXPECT_EQ(frame().mdiArea()->activeSubWindow(), frame().openBookList().back().frame);

  // F3 and Shift+F3 step through the query's hits, word by word, past the sentence too.
  m_fixture->press(QKeyCombination(Qt::Key_F3));
  EXPECT_EQ(view->selectedText(), QStringLiteral("на"));
  m_fixture->press(Qt::SHIFT | Qt::Key_F3);
  EXPECT_EQ(view->selectedText(), QStringLiteral("смотрел"));
  const int sentence = view->selectionStart();
  m_fixture->press(Qt::SHIFT | Qt::Key_F3);
  EXPECT_EQ(view->selectedText(), QStringLiteral("море"));
  EXPECT_LT(view->selectionStart(), sentence);
  // In the file's line just before the sentence's (the view may show the two as one paragraph).
  const int from = view->fileOffsetOf(view->selectionStart());
  const std::string_view between = view->fileText().substr(static_cast<std::size_t>(from),
                                                           static_cast<std::size_t>(view->fileOffsetOf(sentence) - from));
  EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), 1);
}

TEST_F(BookSearchTest, TheExactFormKeepsOnlyTheTypedForm) {
  indexAll();
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("капитана"));
  search.searchNow();
  EXPECT_EQ(search.results().itemCount(), 2);  // "Капитан" in two books
  search.exactFormSwitch().setChecked(true);
  EXPECT_EQ(search.results().itemCount(), 0);
}

TEST_F(BookSearchTest, ABadQuerySaysSo) {
  indexAll();
  CSearchWindow& search = openSearch();
  for (const QString& query : {QStringLiteral("\"море"), QStringLiteral("NOT"), QStringLiteral("море AND")}) {
    SCOPED_TRACE(query.toStdString());
    search.queryField().setText(query);
    search.searchNow();
    EXPECT_EQ(search.messageLabel().text(), QStringLiteral("Неверный запрос"));
    EXPECT_EQ(search.results().itemCount(), 0);
  }
  search.queryField().setText(QStringLiteral("море"));
  search.searchNow();
  EXPECT_EQ(search.messageLabel().text(), QStringLiteral("Найдено книг: 3"));
}

// The library with a book on disc 2 as well, and drive D a link to the disc that is in it.
class DiscChangeTest : public BookSearchTest {
 protected:
  void SetUp() override {
    m_library.write("disc2/library.#02", "");
    m_library.write("disc2/RUSSIAN/Classics/VOINA.RAR",
                    WriteStoredRar({RarEntry{"VOINA.TXT", SeaBook("Князь Андрей лежал на Аустерлицком поле.")}}));
    insert("disc");
    BookSearchTest::SetUp();
    m_fixture->drives.assign('D', m_library.file("drive"), DriveType::CdRom);
  }
  std::vector<CatalogueRow> catalogueRows() const override {
    std::vector<CatalogueRow> rows = BookSearchTest::catalogueRows();
    rows.push_back(MakeCatalogueRow("Толстой Л.Н.", "Война и мир", "классика", 5, "VOINA", 2, 0));
    return rows;
  }
  void insert(const std::string& disc) {
    std::filesystem::create_directories(m_library.path() / disc);
    std::filesystem::remove(m_library.path() / "drive");
    std::filesystem::create_directory_symlink(m_library.path() / disc, m_library.path() / "drive");
  }
};

TEST_F(DiscChangeTest, TheOtherDiscIsIndexedOnceItIsInTheDrive) {
  indexAll();
  EXPECT_EQ(frame().indexing().discs().size(), 1U);
  insert("disc2");
  frame().indexing().discsChanged(m_fixture->drives, 'D');
  frame().indexing().wait();
  ASSERT_EQ(frame().indexing().discs().size(), 2U);
  const IndexingProgress progress = frame().indexing().progress();
  EXPECT_EQ(progress.total, 5U);
  EXPECT_EQ(progress.done, 5U);
  EXPECT_EQ(progress.failed, 1U);
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("Аустерлицком"));
  search.searchNow();
  ASSERT_EQ(search.results().itemCount(), 1);
  EXPECT_EQ(search.results().itemData(0), 4);
}

TEST_F(DiscChangeTest, ADiscTakenOutCountsNoBookAsFailedAndGoesOnWhenItIsBack) {
  frame().indexing().setPaused(true);
  frame().indexing().start(m_table, m_fixture->drives, 'D');
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame().indexing().discs().size() == 1; }, 5000));
  insert("disc2");
  frame().indexing().setPaused(false);
  frame().indexing().wait();
  IndexingProgress progress = frame().indexing().progress();
  EXPECT_EQ(progress.done, 0U);
  EXPECT_EQ(progress.failed, 0U);
  EXPECT_TRUE(frame().indexing().pane()->isVisibleTo(&frame()));

  insert("disc");
  frame().indexing().discsChanged(m_fixture->drives, 'D');
  frame().indexing().wait();
  progress = frame().indexing().progress();
  EXPECT_EQ(progress.total, 4U);
  EXPECT_EQ(progress.done, 4U);
  EXPECT_EQ(progress.failed, 1U);
}

}  // namespace
