/*
 * Runs the full-text search through the main frame: writes a small library of archives and a
 * catalogue into temporary folders, indexes it, and checks what the search window finds, shows and
 * opens. BookSearchTest owns the library, the data folder and the frame; its subclasses add books,
 * swap discs or bring about index faults. Record numbers in the expectations are zero-based rows
 * of catalogueRows, so subclasses append their rows. Results of indexing are read after wait,
 * while snippets and typed searches arrive later and are polled for with qWaitFor.
 */
#include "app/book_code_page.h"
#include "app/index_controller.h"
#include "app/main_frame.h"
#include "app/toolbar_bitmap.h"
#include "app/search_window.h"
#include "catalogue/book_table.h"
#include "frame_fixture.h"
#include "history/reading_history.h"
#include "lists/list_row_model.h"
#include "lists/search_results_ctrl.h"
#include "platform/codepage.h"
#include "search/index_set.h"
#include "search/search_index.h"
#include "support/dbase_writer.h"
#include "support/eventually.h"
#include "support/rar_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
  // The character travels as the event's text, with no key code. sendEvent delivers at once, so
  // the widget has handled the whole string when this returns.
  for (const QChar character : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&widget, &release);
  }
}

// Points XDG_DATA_HOME at a folder for as long as the object lives, then restores what it found.
// Nested ones must end in the reverse order of their making, as scopes do, or the wrong value is
// left behind.
class SavedDataHome {
 public:
  explicit SavedDataHome(const std::string& folder) {
    if (const char* value = std::getenv("XDG_DATA_HOME")) {
      // Copied into a string, since setenv may invalidate the pointer that getenv gave.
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
  // Empty when the variable was not set at all, which the destructor restores by unsetting it; a
  // variable set to an empty string is kept as such.
  std::optional<std::string> m_value;
};

// Tests depend on the exact wording: it is the expected snippet, and "смотрел" takes characters 14
// to 21 of it.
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
    // Its row is in the catalogue like the others, so a full run counts four books done, one of
    // them failed.
    m_library.write("disc/RUSSIAN/Classics/BROKEN.RAR", "no archive at all");
    const std::string catalogue = m_library.write("textsr.dbf", WriteCatalogue(catalogueRows()));
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    // The table is loaded before the frame is made, because the fixture hands the frame a pointer
    // to it.
    ASSERT_TRUE(m_table.load(catalogue.c_str(), messages, listener));
    m_fixture = makeFixture();
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    frame().viewSettings().cdDrive = 'D';
  }

  // A row's place here is its record number in the tests: 0 KAPITAN, 1 MORE, 2 BEREG, 3 BROKEN.
  // SetUp calls this virtually, so a subclass's rows are in the catalogue file from the start.
  virtual std::vector<CatalogueRow> catalogueRows() const {
    return {MakeCatalogueRow("Пушкин А.С.", "Капитан", "классика", 1, "KAPITAN", 1, 0),
            MakeCatalogueRow("Гоголь Н.В.", "Море", "классика", 2, "MORE", 1, 0),
            MakeCatalogueRow("Гоголь Н.В.", "Берег", "классика", 3, "BEREG", 1, 0),
            MakeCatalogueRow("Толстой Л.Н.", "Обрыв", "классика", 4, "BROKEN", 1, 0)};
  }
  // Called again by tests that start a second session: the new frame shares the table, the history
  // and the data folder with the one before, so what was indexed earlier is found again.
  std::unique_ptr<FrameFixture> makeFixture() {
    return std::make_unique<FrameFixture>([this](MainFrameDependencies& d) { d.history = &m_history; }, &m_table);
  }
  CMainFrame& frame() { return m_fixture->frame(); }
  // start leaves the work to go on in the background; without wait the progress and the search
  // results would depend on timing.
  void indexAll() {
    frame().indexing().start(m_table, m_fixture->drives, 'D');
    frame().indexing().wait();
  }
  CSearchWindow& openSearch() {
    m_fixture->press(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    CSearchWindow* window = frame().searchWindow();
    // ASSERT_NE cannot be used in a function that returns a value, so a missing window is reported
    // here and then dereferenced.
    EXPECT_NE(window, nullptr);
    return *window;
  }
  // The records the search window finds, best first.
  std::vector<std::int32_t> found(const QString& query) {
    CSearchWindow& search = openSearch();
    search.queryField().setText(query);
    // Searches at once instead of waiting for the pause in typing that starts a search by itself.
    search.searchNow();
    std::vector<std::int32_t> records;
    for (int row = 0; row < search.results().itemCount(); ++row) {
      records.push_back(search.results().itemData(row));
    }
    return records;
  }
  static bool AnyMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) {
        return true;
      }
    }
    return false;
  }

  // The order of the members matters, as they are destroyed from the last to the first: the frame
  // goes before the history, the table and the folders it uses, and XDG_DATA_HOME is restored
  // before its folder is deleted. m_historyStore must likewise precede m_history.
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
  // The book that failed is among those done, so done reaches total although one archive could not
  // be read.
  EXPECT_EQ(progress.done, 4U);
  EXPECT_EQ(progress.failed, 1U);
  EXPECT_EQ(frame().indexing().pane()->text(), QStringLiteral("Индексация: 4 из 4, не прочитано: 1"));
  EXPECT_FALSE(AnyMessageBox());
  ASSERT_EQ(frame().indexing().discs().size(), 1U);
  EXPECT_TRUE(std::filesystem::exists(frame().indexing().discs()[0].indexSet));
  // The set lies below m_data because m_dataHome redirected XDG_DATA_HOME before SetUp made the
  // frame.
  EXPECT_EQ(frame().indexing().discs()[0].indexSet.parent_path(), m_data.path() / "Pagorin" / "index");
}

TEST_F(BookSearchTest, PausedIndexingDoesNothingAndQuittingEndsItAtOnce) {
  frame().indexing().pauseAction()->trigger();
  frame().indexing().start(m_table, m_fixture->drives, 'D');
  // Gives a background worker time to take a book in spite of the pause; right after start, zero
  // done would prove little.
  QTest::qWait(300);
  EXPECT_EQ(frame().indexing().progress().done, 0U);
  EXPECT_TRUE(frame().indexing().pane()->text().endsWith(QStringLiteral("(пауза)")));
  frame().close();
  // finished tells that the work has ended, not that the books were indexed: none is done here.
  EXPECT_TRUE(frame().indexing().progress().finished);
  EXPECT_EQ(frame().indexing().progress().done, 0U);
}

// Two sessions over one data folder: the first indexes the library, then one archive is replaced
// while no frame is open, and the second must pick up that change alone.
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
  // Books that are up to date count as done too, so the total is reached although one book had
  // changed.
  EXPECT_EQ(frame().indexing().progress().done, 4U);
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("маяка"));
  search.searchNow();
  ASSERT_EQ(search.results().itemCount(), 1);
  EXPECT_EQ(search.results().itemData(0), 2);
  // This word stood only in the old text of BEREG, so finding nothing shows that the new reading
  // replaced the old one and was not added to it.
  search.queryField().setText(QStringLiteral("сошёл"));
  search.searchNow();
  EXPECT_EQ(search.results().itemCount(), 0);
}

// A book is indexed as the reader reads it, in the code page chosen for it, and again once the
// choice changes: the words of the earlier reading are no longer found.
TEST_F(BookSearchTest, ABookIsIndexedInTheCodePageTheReaderChoseAndAgainWhenTheChoiceChanges) {
  // A text in 1251 that the reader reads as KOI8-R.
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += Utf8ToAnsi("Строка " + std::to_string(i) + ": лодку вытащили на песок у маяка.") + "\r\n";
  }
  m_library.write("disc/RUSSIAN/Classics/BEREG.RAR",
                  WriteStoredRar({RarEntry{"BEREG.TXT", std::vector<std::uint8_t>(text.begin(), text.end())}}));
  // The key is the record number, 2 for BEREG, and the choice has to be stored before indexing
  // starts for the first reading to use it.
  RememberCodePage(m_fixture->settings, 2, TextCodePage::Koi8R);
  QString asKoi8;  // "маяка" as KOI8-R shows those bytes
  // The 1251 bytes EC E0 FF EA E0 read as KOI8-R give "ЛЮЪЙЮ".
  for (const char byte : Utf8ToAnsi("маяка")) {
    asKoi8 += QChar(PageCharacters(TextCodePage::Koi8R)[static_cast<unsigned char>(byte)]);
  }
  // The bytes must come out as letters, or the misread word could not be searched for as a word.
  ASSERT_TRUE(asKoi8.front().isLetter());
  indexAll();
  EXPECT_EQ(found(asKoi8), std::vector<std::int32_t>{2});
  CSearchWindow& search = *frame().searchWindow();
  // The snippet comes from the same reading.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !search.results().itemText(0, CSearchResultsCtrl::kSnippetColumn).empty(); }, kEventuallyMs));
  EXPECT_TRUE(QString::fromStdString(AnsiToUtf8(search.results().itemText(0, CSearchResultsCtrl::kSnippetColumn)))
                  .contains(asKoi8, Qt::CaseInsensitive));
  EXPECT_EQ(found(QStringLiteral("маяка")), std::vector<std::int32_t>{});

  // The reader reads it in 1251 now: it is indexed again, in that page.
  ASSERT_TRUE(search.openResult(2));
  // The command goes to the book just opened, so its choice is stored under record 2, as the next
  // check confirms.
  frame().commandAction(CommandId::CodePageWindows1251)->trigger();
  ASSERT_EQ(m_fixture->settings.readText("CodePage", "2", ""), "1251");
  // The changed choice has to be noticed by a new listing before there is a book to index, hence
  // waitListed before wait.
  frame().indexing().waitListed();
  frame().indexing().wait();
  EXPECT_EQ(found(QStringLiteral("маяка")), std::vector<std::int32_t>{2});
  EXPECT_EQ(found(asKoi8), std::vector<std::int32_t>{});
}

TEST_F(BookSearchTest, ATypedSentenceFindsItsBookFirstAndEnterOpensItThereSelected) {
  indexAll();
  CSearchWindow& search = openSearch();
  EXPECT_EQ(search.coverageLabel().text(), QStringLiteral("В индексе 4 из 4 книг"));
  // Typed key by key instead of set with setText and searchNow, so that the search started by the
  // pause in typing is what gets tested.
  TypeInto(search.queryField(), QStringLiteral("смотрел на тихое море"));
  // Searched once the typing pauses.
  ASSERT_TRUE(QTest::qWaitFor([&] { return search.results().itemCount() > 0; }, kEventuallyMs));
  EXPECT_EQ(search.results().itemData(0), 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !search.results().itemText(0, CSearchResultsCtrl::kSnippetColumn).empty(); }, kEventuallyMs));
  const std::string snippet = AnsiToUtf8(search.results().itemText(0, CSearchResultsCtrl::kSnippetColumn));
  EXPECT_EQ(snippet, kOwnSentence);
  std::vector<std::string> marked;
  const std::string ansi(search.results().itemText(0, CSearchResultsCtrl::kSnippetColumn));
  // Marks are begin and end offsets into the 1251 text, so the words are cut out first and
  // converted afterwards; in UTF-8 a Cyrillic letter takes two bytes and the offsets would not
  // fit.
  for (const auto& [begin, end] : search.results().snippetMarks(0)) {
    marked.push_back(AnsiToUtf8(ansi.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin))));
  }
  // "вечернее" stands between the found words but was not typed, so it stays unmarked.
  EXPECT_EQ(marked, (std::vector<std::string>{"смотрел", "на", "тихое", "море"}));
  // The cell shows the marked words bold: with one word marked, its picture differs from the same
  // text with none marked where that word begins, not before it.
  search.results().resize(1400, 300);
  // The snippet reaches the list's right edge; the room it fills is not taken from the title.
  const CSearchResultsCtrl& list = search.results();
  const auto rightEdge = [&list] {
    return list.columnViewportPosition(CSearchResultsCtrl::kSnippetColumn) +
           list.columnWidth(CSearchResultsCtrl::kSnippetColumn);
  };
  EXPECT_EQ(rightEdge(), list.viewport()->width());
  // The column is shown wider than its own width to fill the list, and the stretching must not
  // overwrite that width.
  EXPECT_EQ(list.ownColumnWidth(CSearchResultsCtrl::kSnippetColumn), CSearchResultsCtrl::kSnippetWidth);
  const auto others = [&list] {
    std::vector<int> widths;
    for (int column = 0; column < CSearchResultsCtrl::kSnippetColumn; ++column) {
      widths.push_back(list.columnWidth(column));
    }
    return widths;
  };
  // Taken at a width of 1400 and compared again at 1000: the snippet column alone gives way as the
  // list narrows.
  const std::vector<int> fitted = others();
  search.results().resize(1000, 300);
  EXPECT_EQ(rightEdge(), list.viewport()->width());
  EXPECT_EQ(others(), fitted) << "the other columns keep their fitted widths";
  search.results().resize(1400, 300);
  // A fixed width keeps the layout the same for both pictures, so that they differ only by the
  // marks.
  search.results().setColumnWidth(CSearchResultsCtrl::kSnippetColumn, 700);
  const QModelIndex cell = search.results().model()->index(0, CSearchResultsCtrl::kSnippetColumn);
  const auto picture = [&](CSearchResultsCtrl::Marks marks) {
    search.results().setSnippet(0, ansi, std::move(marks));
    return search.results().viewport()->grab(search.results().visualRect(cell)).toImage();
  };
  // The mark {0, 0} covers no character, so nothing is bold in this picture.
  const QImage none = picture({{0, 0}});
  const QImage one = picture({{14, 21}});
  const auto firstDifference = [](const QImage& a, const QImage& b) {
    // Goes through the columns from left to right and gives the first x at which any pixel
    // differs. Pictures that are alike give -1, which fails the check against wordAt below.
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        if (a.pixel(x, y) != b.pixel(x, y)) {
          return x;
        }
      }
    }
    return -1;
  };
  const QFontMetrics metrics = search.results().fontMetrics();
  // The width of the 14 characters before "смотрел" tells where the bold word should begin; the
  // first difference must fall within that word's width.
  const int wordAt = metrics.horizontalAdvance(QString::fromUtf8("Капитан долго "));
  const int difference = firstDifference(one, none);
  EXPECT_GE(difference, wordAt);
  EXPECT_LT(difference, wordAt + metrics.horizontalAdvance(QString::fromUtf8("смотрел")));

  QTest::keyClick(&search.queryField(), Qt::Key_Return);
  ASSERT_EQ(frame().openBookList().size(), 1U);
  EXPECT_EQ(frame().openBookList().back().book->recordIndex, 1);
  CBookView* view = frame().openBookList().back().frame->view();
  // The selection runs from the first found word to the last, taking in the unmarked word between
  // them.
  EXPECT_EQ(view->selectedText(), QStringLiteral("смотрел на тихое вечернее море"));
  const int line = view->lineFromChar(view->selectionStart());
  EXPECT_GE(line, view->firstVisibleLine());
  EXPECT_LT(line, view->firstVisibleLine() + view->linesPerPage());
  // The sentence comes after 341 lines of the file, so a first visible line this far down shows
  // that the view was scrolled to it.
  EXPECT_GT(view->firstVisibleLine(), 100);
  EXPECT_EQ(line - view->firstVisibleLine(), view->linesPerPage() / 3) << "below the lines that lead to it";
  EXPECT_EQ(frame().mdiArea()->activeSubWindow(), frame().openBookList().back().frame);

  // F3 goes on after the whole selection, never into it; Shift+F3 steps back word by word.
  const int sentence = view->selectionStart();
  const int sentenceEnd = view->selectionEnd();
  // The file's line breaks between two shown places (the view may show lines as one paragraph).
  const auto linesBetween = [view](int from, int to) {
    const std::string_view between = view->fileText().substr(
        static_cast<std::size_t>(view->fileOffsetOf(from)),
        static_cast<std::size_t>(view->fileOffsetOf(to) - view->fileOffsetOf(from)));
    return std::count(between.begin(), between.end(), '\n');
  };
  const int top = view->firstVisibleLine();
  // The line after the sentence holds just one of the typed words, "море", so that is the next
  // hit.
  m_fixture->press(QKeyCombination(Qt::Key_F3));
  EXPECT_EQ(view->selectedText(), QStringLiteral("море"));
  EXPECT_GE(view->selectionStart(), sentenceEnd);
  EXPECT_EQ(linesBetween(sentenceEnd, view->selectionStart()), 1) << "in the line after the sentence's";
  EXPECT_EQ(view->firstVisibleLine(), top) << "a hit on the page leaves the page as it is";
  m_fixture->press(Qt::SHIFT | Qt::Key_F3);
  EXPECT_EQ(view->selectedText(), QStringLiteral("море"));
  EXPECT_EQ(view->selectionEnd(), sentenceEnd) << "the sentence's last hit";
  m_fixture->press(Qt::SHIFT | Qt::Key_F3);
  EXPECT_EQ(view->selectedText(), QStringLiteral("тихое"));
  // Two more steps back from "тихое" pass "на" and reach "смотрел", the first word of the
  // sentence.
  for (int step = 0; step < 2; ++step) {
    m_fixture->press(Qt::SHIFT | Qt::Key_F3);
  }
  EXPECT_EQ(view->selectedText(), QStringLiteral("смотрел"));
  EXPECT_EQ(view->selectionStart(), sentence);
  m_fixture->press(Qt::SHIFT | Qt::Key_F3);
  EXPECT_EQ(view->selectedText(), QStringLiteral("море"));
  EXPECT_EQ(linesBetween(view->selectionStart(), sentence), 1) << "in the line before the sentence's";

  // Before the first hit there is none: the status bar says so, as after any find that fails.
  m_fixture->press(Qt::CTRL | Qt::Key_Home);
  // The caret is at the very start, so a search up has no place left to try.
  ASSERT_EQ(view->selectionStart(), 0);
  // With the status bar known to be empty, the message below can only come from the failed find.
  ASSERT_TRUE(frame().statusBar()->currentMessage().isEmpty());
  m_fixture->press(Qt::SHIFT | Qt::Key_F3);
  EXPECT_EQ(frame().statusBar()->currentMessage(), QStringLiteral("Текст не найден"));
}

TEST_F(BookSearchTest, TheToolBarsMagnifierOpensTheSearchWindow) {
  QToolBar* toolBar = frame().toolBar();
  const QList<QAction*> buttons = toolBar->actions();
  const auto search = std::find_if(buttons.begin(), buttons.end(), [](QAction* a) {
    return a->objectName() == QStringLiteral("searchBooks");
  });
  // The button must exist and must not be the first before its left neighbour is read, nor the
  // last before its right one is.
  ASSERT_NE(search, buttons.end());
  // Right after "Продолжить поиск", before the separator.
  ASSERT_GT(search - buttons.begin(), 0);
  EXPECT_EQ(*(search - 1), frame().commandAction(CommandId::FindNext));
  ASSERT_NE(search + 1, buttons.end());
  EXPECT_TRUE((*(search + 1))->isSeparator());
  // Compares the drawn icon with the bar's own image at the same size, so a button with the wrong
  // picture fails even when its name is right.
  const QImage shown = (*search)->icon().pixmap(kToolBarImageWidth, kToolBarImageHeight).toImage();
  EXPECT_EQ(shown, ToolBarImage(kSearchBooksImage).pixmap(kToolBarImageWidth, kToolBarImageHeight).toImage());
  QWidget* button = toolBar->widgetForAction(*search);
  ASSERT_NE(button, nullptr);
  // No window exists before the click, so the one found afterwards was made by the button.
  EXPECT_EQ(frame().searchWindow(), nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_NE(frame().searchWindow(), nullptr);
}

TEST_F(BookSearchTest, TheExactFormKeepsOnlyTheTypedForm) {
  indexAll();
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("капитана"));
  search.searchNow();
  EXPECT_EQ(search.results().itemCount(), 2);  // "Капитан" in two books
  search.exactFormSwitch().setChecked(true);
  // No new search is asked for: switching to the exact form must refresh the list by itself. No
  // book has the form "капитана", so both results go.
  EXPECT_EQ(search.results().itemCount(), 0);
}

TEST_F(BookSearchTest, DownInTheQueryFieldPicksTheNextResultAndEnterOpensIt) {
  indexAll();
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("капитана"));
  search.searchNow();
  ASSERT_EQ(search.results().itemCount(), 2);
  // Read before any key is pressed, so the record expected to open does not depend on the
  // selection.
  const int second = search.results().itemData(1);
  QTest::keyClick(&search.queryField(), Qt::Key_Down);
  QTest::keyClick(&search.queryField(), Qt::Key_Down);
  // With two results, two steps down and one up end on the first row.
  QTest::keyClick(&search.queryField(), Qt::Key_Up);
  EXPECT_EQ(search.results().firstSelectedRow(), 0);
  QTest::keyClick(&search.queryField(), Qt::Key_Down);
  EXPECT_EQ(search.results().firstSelectedRow(), 1);
  // The arrows move the selection in the list while the query keeps its text, so Enter opens the
  // chosen row and not a new search.
  EXPECT_EQ(search.queryField().text(), QStringLiteral("капитана"));
  QTest::keyClick(&search.queryField(), Qt::Key_Return);
  ASSERT_EQ(frame().openBookList().size(), 1U);
  EXPECT_EQ(frame().openBookList().back().book->recordIndex, second);
}

TEST_F(BookSearchTest, ABadQuerySaysSo) {
  indexAll();
  CSearchWindow& search = openSearch();
  // A quotation mark left open, NOT with nothing to exclude, and AND without its right side.
  for (const QString& query : {QStringLiteral("\"море"), QStringLiteral("NOT"), QStringLiteral("море AND")}) {
    SCOPED_TRACE(query.toStdString());
    search.queryField().setText(query);
    search.searchNow();
    EXPECT_EQ(search.messageLabel().text(), QStringLiteral("Неверный запрос"));
    EXPECT_EQ(search.results().itemCount(), 0);
  }
  // A good query afterwards replaces the message. "море" is in the three readable books; the
  // broken archive has no text to find.
  search.queryField().setText(QStringLiteral("море"));
  search.searchNow();
  EXPECT_EQ(search.messageLabel().text(), QStringLiteral("Найдено книг: 3"));
}

// The library with a book on disc 2 as well, and drive D a link to the disc that is in it.
// Every archive readable: once all are indexed, nothing is left for the pane to tell.
class WholeLibraryTest : public BookSearchTest {
 protected:
  std::vector<CatalogueRow> catalogueRows() const override {
    std::vector<CatalogueRow> rows = BookSearchTest::catalogueRows();
    // Drops the row of BROKEN.RAR. The file stays on the disc, but no record names it, so nothing
    // can fail.
    rows.pop_back();
    return rows;
  }
};

TEST_F(WholeLibraryTest, ALibraryIndexedWholeShowsNoPaneAtTheNextStartNorWhenABookOpens) {
  indexAll();
  EXPECT_FALSE(frame().indexing().pane()->isVisibleTo(&frame()));
  frame().close();
  m_fixture.reset();
  m_fixture = makeFixture();
  m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
  frame().indexing().start(m_table, m_fixture->drives, 'D');
  // Checked before wait as well as after it, so that a pane shown for a moment while the books are
  // compared would be noticed.
  EXPECT_FALSE(frame().indexing().pane()->isVisibleTo(&frame()));
  frame().indexing().wait();
  // The three books count as done again from the index left by the first session.
  EXPECT_EQ(frame().indexing().progress().done, 3U);
  EXPECT_FALSE(frame().indexing().pane()->isVisibleTo(&frame()));
  // As opening a book looks at the drives again.
  frame().indexing().discsChanged(m_fixture->drives, 'D');
  EXPECT_FALSE(frame().indexing().pane()->isVisibleTo(&frame()));
  frame().indexing().wait();
  EXPECT_FALSE(frame().indexing().pane()->isVisibleTo(&frame()));
}

// More books than a first screen shows, each with the sea in its first sentence.
class ManyBooksTest : public BookSearchTest {
 protected:
  static constexpr int kBooks = 80;
  void SetUp() override {
    for (int i = 0; i < kBooks; ++i) {
      // The books are written before the base SetUp, which builds the catalogue from the
      // overridden rows and opens the frame over the finished disc.
      m_library.write("disc/RUSSIAN/Classics/B" + std::to_string(i) + ".RAR",
                      WriteStoredRar({RarEntry{"B.TXT", SeaBook("Своё предложение номер " + std::to_string(i) + ".", 20)}}));
    }
    BookSearchTest::SetUp();
  }
  std::vector<CatalogueRow> catalogueRows() const override {
    std::vector<CatalogueRow> rows = BookSearchTest::catalogueRows();
    for (int i = 0; i < kBooks; ++i) {
      // The numbers from 10 up keep clear of 1 to 4, which the base rows use.
      rows.push_back(MakeCatalogueRow("Автор", "Книга " + std::to_string(i), "классика", 10 + i,
                                      "B" + std::to_string(i), 1, 0));
    }
    return rows;
  }
  static int LastRowShown(const CSearchResultsCtrl& list) {
    // rowAt gives a negative value when the list ends above the bottom of the viewport; then the
    // last item is the last one shown.
    const int last = list.rowAt(list.viewport()->height() - 1);
    return last < 0 ? list.itemCount() - 1 : last;
  }
  // Whether every row the list shows has the snippet of its first sentence, its hit bold.
  static bool ShownRowsHaveTheirSnippets(const CSearchResultsCtrl& list) {
    for (int row = list.topIndex(); row <= LastRowShown(list); ++row) {
      const std::string_view snippet = list.itemText(row, CSearchResultsCtrl::kSnippetColumn);
      // An empty snippet may still be on its way, so this returns false and the caller polls
      // again. A wrong one fails at once through the expectations below.
      if (snippet.empty()) {
        return false;
      }
      const std::string first = Utf8ToAnsi("Строка 0: волны шумели у берега, море было серым.");
      // In 1251 a letter is one byte, so the place found is also the character offset: "серым"
      // starts at 43, and the mark is {43, 48}.
      const auto hit = static_cast<int>(first.find(Utf8ToAnsi("серым")));
      EXPECT_EQ(snippet, first) << row;
      EXPECT_EQ(list.marksOfRow(row), (CSearchResultsCtrl::Marks{{hit, hit + 5}})) << row;
    }
    return true;
  }
};

TEST_F(ManyBooksTest, EveryRowOnScreenGetsItsSnippetAndSoDoRowsScrolledTo) {
  indexAll();
  CSearchWindow& search = openSearch();
  search.resize(900, 1000);
  TypeInto(search.queryField(), QStringLiteral("серым"));
  CSearchResultsCtrl& list = search.results();
  // The 80 books and the three readable ones of the base library; BROKEN.RAR yields none.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.itemCount() == kBooks + 3; }, kEventuallyMs));
  // More rows than the window ever cut ahead of the reader.
  ASSERT_GT(LastRowShown(list) - list.topIndex() + 1, static_cast<int>(CSearchWindow::kSnippetCount));
  // Some rows must still lie below the window, or scrolling to the bottom would show nothing new
  // and the second half would prove nothing.
  ASSERT_LT(LastRowShown(list), list.itemCount() - 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownRowsHaveTheirSnippets(list); }, kEventuallyMs));
  list.scrollToBottom();
  EXPECT_EQ(LastRowShown(list), list.itemCount() - 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownRowsHaveTheirSnippets(list); }, kEventuallyMs));
}

// The same book in each code page the check tells apart.
class CodePagesTest : public BookSearchTest {
 protected:
  static std::string Text(TextCodePage page) {
    std::string utf8;
    for (int i = 0; i < 200; ++i) {
      utf8 += "Строка " + std::to_string(i) + ": лодку вытащили на песок у маяка.\r\n";
      // One sentence with a word found nowhere else in the text, so the snippet for that word can
      // be only this one.
      if (i == 150) {
        utf8 += "Старый якорь лежал на дне.\r\n";
      }
    }
    return page == TextCodePage::Utf8 ? utf8 : FromUtf8(utf8, page);
  }
  // The order decides the archive names P0 to P3 and, after the four base rows, the records 4 to
  // 7.
  static constexpr std::array<TextCodePage, 4> kPages = {TextCodePage::Dos866, TextCodePage::Windows1251,
                                                         TextCodePage::Koi8R, TextCodePage::Utf8};
  void SetUp() override {
    for (std::size_t i = 0; i < kPages.size(); ++i) {
      const std::string text = Text(kPages[i]);
      m_library.write("disc/RUSSIAN/Classics/P" + std::to_string(i) + ".RAR",
                      WriteStoredRar({RarEntry{"P.TXT", std::vector<std::uint8_t>(text.begin(), text.end())}}));
    }
    BookSearchTest::SetUp();
  }
  std::vector<CatalogueRow> catalogueRows() const override {
    std::vector<CatalogueRow> rows = BookSearchTest::catalogueRows();
    for (std::size_t i = 0; i < kPages.size(); ++i) {
      rows.push_back(MakeCatalogueRow("Автор", "Якорь " + std::to_string(i), "классика", static_cast<int>(10 + i),
                                      "P" + std::to_string(i), 1, 0));
    }
    return rows;
  }
};

// The index keeps the page each book was read in, so that its snippet reads it again in that page
// without a check, and the snippet is its sentence whatever the page.
TEST_F(CodePagesTest, EachBookKeepsThePageItWasReadInAndItsSnippetIsItsSentence) {
  indexAll();
  const std::unique_ptr<IndexSet> index = OpenToSearch(frame().indexing().discs().at(0).indexSet);
  for (std::size_t i = 0; i < kPages.size(); ++i) {
    // Four base rows come first, so page i belongs to record 4 + i: P0, in 866, is record 4 and
    // P3, in UTF-8, is record 7.
    EXPECT_EQ(index->readIn(static_cast<std::int32_t>(4 + i)), CodePageName(kPages[i])) << i;
  }
  // A book of the base library, for which no page was chosen, also has the page it was read in on
  // record.
  EXPECT_EQ(index->readIn(1), "866");
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("якорь"));
  search.searchNow();
  CSearchResultsCtrl& list = search.results();
  ASSERT_EQ(list.itemCount(), static_cast<int>(kPages.size()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Waits until no row is without a snippet; comparing earlier would fail on those still
        // being cut.
        for (int row = 0; row < list.itemCount(); ++row) {
          if (list.itemText(row, CSearchResultsCtrl::kSnippetColumn).empty()) {
            return false;
          }
        }
        return true;
      },
      kEventuallyMs));
  const std::string sentence = Utf8ToAnsi("Старый якорь лежал на дне.");
  // Snippets are 1251 text whatever page the book is in, so one sentence and one mark fit the four
  // rows: "якорь" is at {7, 12}.
  const auto word = static_cast<int>(sentence.find(Utf8ToAnsi("якорь")));
  for (int row = 0; row < list.itemCount(); ++row) {
    EXPECT_EQ(list.itemText(row, CSearchResultsCtrl::kSnippetColumn), sentence) << list.itemData(row);
    EXPECT_EQ(list.marksOfRow(row), (CSearchResultsCtrl::Marks{{word, word + 5}})) << list.itemData(row);
  }
}

// Adds a second disc that holds record 4 alone and makes the drive's folder a link, which insert
// turns from one disc to the other. The path given to the drive stays the same while its contents
// change, as with a real CD drive.
class DiscChangeTest : public BookSearchTest {
 protected:
  void SetUp() override {
    m_library.write("disc2/library.#02", "");
    m_library.write("disc2/RUSSIAN/Classics/VOINA.RAR",
                    WriteStoredRar({RarEntry{"VOINA.TXT", SeaBook("Князь Андрей лежал на Аустерлицком поле.")}}));
    // The link is made before the base SetUp, which points drive D straight at the first disc's
    // folder; the line after it points the drive at the link instead.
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
    // The disc's folder may not exist yet: SetUp inserts the first disc before the base class
    // writes its files.
    std::filesystem::create_directories(m_library.path() / disc);
    // Removes the link itself and leaves the disc it points to; on the first call there is nothing
    // to remove, which is no error.
    std::filesystem::remove(m_library.path() / "drive");
    std::filesystem::create_directory_symlink(m_library.path() / disc, m_library.path() / "drive");
  }
};

TEST_F(DiscChangeTest, TheOtherDiscIsIndexedOnceItIsInTheDrive) {
  indexAll();
  EXPECT_EQ(frame().indexing().discs().size(), 1U);
  insert("disc2");
  // Tells the controller of the swap directly; the next test leaves it to notice the new disc on
  // its own.
  frame().indexing().discsChanged(m_fixture->drives, 'D');
  frame().indexing().wait();
  ASSERT_EQ(frame().indexing().discs().size(), 2U);
  const IndexingProgress progress = frame().indexing().progress();
  // Both discs count together: four books of the first, with its broken archive, and one of the
  // second, although only one disc is in the drive.
  EXPECT_EQ(progress.total, 5U);
  EXPECT_EQ(progress.done, 5U);
  EXPECT_EQ(progress.failed, 1U);
  CSearchWindow& search = openSearch();
  search.queryField().setText(QStringLiteral("Аустерлицком"));
  search.searchNow();
  ASSERT_EQ(search.results().itemCount(), 1);
  EXPECT_EQ(search.results().itemData(0), 4);
}

TEST_F(DiscChangeTest, TheOtherDiscPutInTheDriveIsIndexedWithNoBookOpened) {
  indexAll();
  ASSERT_EQ(frame().indexing().discs().size(), 1U);
  // Nothing but the disc's folder put in the drive's place: no book opened, no dialog.
  insert("disc2");
  // Without discsChanged, the second entry can appear only if the controller itself sees the
  // link's new target.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame().indexing().discs().size() == 2; }, kEventuallyMs));
  frame().indexing().wait();
  const IndexingProgress progress = frame().indexing().progress();
  EXPECT_EQ(progress.total, 5U);
  EXPECT_EQ(progress.done, 5U);
  EXPECT_EQ(found(QStringLiteral("Аустерлицком")), (std::vector<std::int32_t>{4}));
}

TEST_F(DiscChangeTest, ADiscMountedOnTheDrivesFolderIsIndexedWithNoBookOpened) {
  // Skipped for an ordinary user, who may not mount; a refused mount below skips the test as well,
  // since some containers refuse it even to root.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting needs root";
  }
  // An empty mount point, as a CD drive's folder is without a disc.
  const std::filesystem::path cd = m_library.path() / "cdrom";
  std::filesystem::create_directories(cd);
  m_fixture->drives.assign('D', cd.string(), DriveType::CdRom);
  indexAll();
  // An empty folder is no disc, so nothing is listed before the mount.
  ASSERT_TRUE(frame().indexing().discs().empty());
  // The disc mounted there: the folder's place stays as it was, only the mount table changes.
  if (::mount(m_library.file("disc").c_str(), cd.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  }
  // Unmounts when the test's scope ends, also after a failed assertion, and so before the fixture
  // deletes the temporary folder with the mount point in it. MNT_DETACH works even while the frame
  // still has files open there.
  struct Unmount {
    std::filesystem::path folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{cd};
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame().indexing().discs().size() == 1; }, kEventuallyMs));
  frame().indexing().wait();
  const IndexingProgress progress = frame().indexing().progress();
  EXPECT_EQ(progress.total, 4U);
  EXPECT_EQ(progress.done, 4U);
  EXPECT_EQ(progress.failed, 1U);
}

TEST_F(DiscChangeTest, ARowOfADiscNotAtHandSaysSoUntilTheDiscIsBack) {
  indexAll();
  CSearchWindow& search = openSearch();
  search.results().resize(1400, 300);
  CSearchResultsCtrl& list = search.results();
  // True for an empty list as well, so the number of rows is asserted before this is used.
  const auto every = [&](const std::function<bool(int row)>& holds) {
    for (int row = 0; row < list.itemCount(); ++row) {
      if (!holds(row)) {
        return false;
      }
    }
    return true;
  };
  const std::string note = Utf8ToAnsi("Диск номер 1 не вставлен");
  // Disc 1 comes back in the drive's folder, or in another one that the drive stands for now (as
  // a disc mounted where its label says).
  const struct {
    const char* how;
    std::function<void()> bringBack;
  } ways[] = {
      {"in the drive's folder", [&] { insert("disc"); }},
      {"in another folder",
       [&] {
         // The drive now stands for the disc's own folder and the old link is gone, so the books
         // can be reached by the new path alone.
         m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
         std::filesystem::remove(m_library.path() / "drive");
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    // The second round starts from the first one's end: the drive is set to the link again and the
    // other disc put in it.
    m_fixture->drives.assign('D', m_library.file("drive"), DriveType::CdRom);
    insert("disc2");
    frame().indexing().discsChanged(m_fixture->drives, 'D');
    frame().indexing().wait();
    // A word from the common lines of SeaBook, so it finds the books of both discs and leaves rows
    // with a note and a row with a snippet side by side.
    search.queryField().setText(QStringLiteral("берега"));
    search.searchNow();
    ASSERT_EQ(list.itemCount(), 4) << "three books of disc 1 and one of disc 2";
    // Notes and snippets both fill this column, so a row with any text in it has been settled one
    // way or the other.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return every([&](int row) { return !list.itemText(row, CSearchResultsCtrl::kSnippetColumn).empty(); }); },
        kEventuallyMs));
    int noteRow = -1;
    for (int row = 0; row < list.itemCount(); ++row) {
      const bool onDisc2 = list.itemData(row) == 4;
      EXPECT_EQ(list.rowHasNote(row), !onDisc2) << list.itemData(row);
      EXPECT_EQ(list.itemText(row, CSearchResultsCtrl::kSnippetColumn) == note, !onDisc2) << list.itemData(row);
      // A note has no marked words; marks therefore tell a real snippet from a note, which the
      // wait further down relies on.
      EXPECT_EQ(list.marksOfRow(row).empty(), !onDisc2) << list.itemData(row);
      // Ends as the last row that belongs to disc 1, the one whose drawing is compared.
      noteRow = onDisc2 ? noteRow : row;
    }
    // Not drawn as a snippet of those words would be.
    list.clearSelection();
    const QModelIndex cell = list.model()->index(noteRow, CSearchResultsCtrl::kSnippetColumn);
    const QImage drawn = list.viewport()->grab(list.visualRect(cell)).toImage();
    // Sets the same words as an ordinary snippet and draws the cell again: equal pictures would
    // mean that a note has no look of its own. setSnippet takes the item behind the row, hence
    // itemAt.
    list.setSnippet(static_cast<std::size_t>(list.rowModel().itemAt(noteRow)), note);
    EXPECT_NE(list.viewport()->grab(list.visualRect(cell)).toImage(), drawn);

    // Disc 1 back: its rows get their snippets.
    way.bringBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return every([&](int row) { return !list.marksOfRow(row).empty(); }); },
                                kEventuallyMs));
    for (int row = 0; row < list.itemCount(); ++row) {
      EXPECT_FALSE(list.rowHasNote(row));
      EXPECT_NE(list.itemText(row, CSearchResultsCtrl::kSnippetColumn).find(Utf8ToAnsi("берега")), std::string::npos);
    }
  }
}

TEST_F(DiscChangeTest, ADiscTakenOutCountsNoBookAsFailedAndGoesOnWhenItIsBack) {
  // Paused before start, so that disc 1 is listed but none of its books is read before the swap.
  frame().indexing().setPaused(true);
  frame().indexing().start(m_table, m_fixture->drives, 'D');
  // Both discs looked for before the swap: a listing still going on would find disc 2 in the drive.
  frame().indexing().waitListed();
  ASSERT_EQ(frame().indexing().discs().size(), 1U);
  insert("disc2");
  frame().indexing().setPaused(false);
  frame().indexing().wait();
  IndexingProgress progress = frame().indexing().progress();
  // A book whose disc is gone is neither done nor failed: it stays waiting, and the pane stays
  // visible because work is left.
  EXPECT_EQ(progress.done, 0U);
  EXPECT_EQ(progress.failed, 0U);
  EXPECT_TRUE(frame().indexing().pane()->isVisibleTo(&frame()));

  insert("disc");
  frame().indexing().discsChanged(m_fixture->drives, 'D');
  frame().indexing().wait();
  progress = frame().indexing().progress();
  // The total is four here, not five, since disc 2 was in the drive only while the listing of disc
  // 1 was already over.
  EXPECT_EQ(progress.total, 4U);
  EXPECT_EQ(progress.done, 4U);
  EXPECT_EQ(progress.failed, 1U);
}


TEST_F(DiscChangeTest, ADiscIndexedBeforeIsSearchedWhenTheNextStartFindsOnlyTheOtherAndIndexedWhenItIsBack) {
  indexAll();
  insert("disc2");
  frame().indexing().discsChanged(m_fixture->drives, 'D');
  frame().indexing().wait();
  ASSERT_EQ(frame().indexing().discs().size(), 2U);
  // The session ends with disc 2 in the drive, so the next one starts without disc 1 at hand.
  frame().close();
  m_fixture.reset();

  m_fixture = makeFixture();
  m_fixture->drives.assign('D', m_library.file("drive"), DriveType::CdRom);
  frame().indexing().start(m_table, m_fixture->drives, 'D');
  frame().indexing().wait();
  IndexingProgress progress = frame().indexing().progress();
  EXPECT_EQ(progress.total, 5U);
  // The four books of the absent disc count as done from its index in the data folder, the broken
  // archive among them.
  EXPECT_EQ(progress.done, 5U);
  EXPECT_EQ(progress.failed, 1U);
  // Record 0 is on disc 1, which cannot be read now: the hit comes from the stored index alone.
  EXPECT_EQ(found(QStringLiteral("Шхуна")), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(found(QStringLiteral("Аустерлицком")), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(openSearch().coverageLabel().text(), QStringLiteral("В индексе 5 из 5 книг"));

  // Back in the drive, the disc is indexed again where its book changed.
  m_library.write("disc/RUSSIAN/Classics/BEREG.RAR",
                  WriteStoredRar({RarEntry{"BEREG.TXT", SeaBook("Лоцман сошёл на пристань.")}}));
  insert("disc");
  frame().indexing().discsChanged(m_fixture->drives, 'D');
  frame().indexing().wait();
  progress = frame().indexing().progress();
  EXPECT_EQ(progress.total, 5U);
  EXPECT_EQ(progress.done, 5U);
  EXPECT_EQ(found(QStringLiteral("Лоцман")), (std::vector<std::int32_t>{2}));
}

// Lines of words that no other book has, so that indexing the book writes a large new segment.
std::vector<std::uint8_t> BookOfNewWords(int lines) {
  // Sixteen parts of three letters, so four bits pick one; five parts make a word of 15 letters,
  // out of 16^5 = 1,048,576 possible ones.
  static const char* const kParts[] = {"бра", "вле", "гри", "дро", "жму", "зве", "кли", "лро",
                                       "мни", "нра", "пле", "рси", "ств", "тру", "фло", "хре"};
  std::string text;
  // A fixed start gives the same text at each run, so the space the book needs in the index does
  // not vary.
  std::uint32_t value = 12345;
  for (int line = 0; line < lines; ++line) {
    for (int word = 0; word < 10; ++word) {
      value = value * 1664525U + 1013904223U;
      std::string utf8;
      // The lowest four bits of such a generator repeat after 16 steps, so they are shifted out
      // before the parts are picked.
      for (std::uint32_t v = value >> 4, n = 0; n < 5; ++n, v >>= 4) {
        utf8 += kParts[v & 15];
      }
      text += Utf8ToOem(utf8) + ' ';
    }
    text += "\r\n";
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The boxes of index faults on screen, and what they say.
std::vector<std::string> FaultBoxTexts() {
  std::vector<std::string> texts;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    // Goes by the object name, so other message boxes on screen are not taken for index faults.
    if (box != nullptr && box->isVisible() && box->objectName() == QStringLiteral("indexFault")) {
      texts.push_back(box->text().toStdString());
    }
  }
  return texts;
}

class IndexFaultTest : public BookSearchTest {
 protected:
  // The boxes are windows of their own, which the next test's FaultBoxTexts would count if they
  // stayed open.
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->objectName() == QStringLiteral("indexFault")) {
        box->close();
      }
    }
  }
  // Ends this session and starts the next one over the same library and data folder.
  void restart() {
    frame().close();
    m_fixture.reset();
    // Events that the closed frame left in the queue are handled before the next frame is made.
    QApplication::processEvents();
    m_fixture = makeFixture();
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    frame().viewSettings().cdDrive = 'D';
  }
  std::string indexSet() {
    EXPECT_EQ(frame().indexing().discs().size(), 1U);
    // Gives an empty path instead of reading past an empty list, since the expectation above does
    // not end the function.
    return frame().indexing().discs().empty() ? std::string() : frame().indexing().discs()[0].indexSet.string();
  }
  // The files of the set that were set aside as damaged.
  static std::vector<std::string> Damaged(const std::string& set) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code passed, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(set, error)) {
      if (entry.path().string().find(".damaged") != std::string::npos) {
        files.push_back(entry.path().string());
      }
    }
    return files;
  }
  void changeOneBook() {
    m_library.write("disc/RUSSIAN/Classics/BEREG.RAR",
                    WriteStoredRar({RarEntry{"BEREG.TXT", SeaBook("Лодку вытащили на песок у маяка.", 420)}}));
  }
};

TEST_F(IndexFaultTest, ADamagedIndexIsSetAsideAndRebuiltWithOneMessage) {
  indexAll();
  // The file of the set that holds the schooner's book.
  const std::string path = IndexSet::ShardPath(indexSet(), OpenToSearch(indexSet())->shardOf(0)).string();
  restart();
  // SQLite removes its write-ahead file when the last connection closes cleanly. One left here
  // would mean that the database is still in use while its file is overwritten.
  ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(20000, 'x');

  indexAll();
  // Exactly one box, and it names the file under its new name, so the reader can find what was set
  // aside.
  EXPECT_THAT(FaultBoxTexts(), ::testing::ElementsAre(::testing::AllOf(
                                   ::testing::HasSubstr("повреждён"), ::testing::HasSubstr(path + ".damaged"))));
  EXPECT_THAT(Damaged(indexSet()), ::testing::ElementsAre(path + ".damaged"));
  EXPECT_EQ(frame().indexing().progress().done, 4U);
  // The word was in the damaged file, so finding it shows that its books were read from the disc
  // again.
  EXPECT_EQ(found(QStringLiteral("шхуна")), std::vector<std::int32_t>{0});
  // Later refreshes and the next start tell nothing more.
  frame().indexing().wait();
  EXPECT_EQ(frame().indexing().toldFaults().size(), 1U);
  restart();
  indexAll();
  // Neither the rebuilt file nor the one set aside may bring the message up again.
  EXPECT_THAT(FaultBoxTexts(), ::testing::IsEmpty());
}

TEST_F(IndexFaultTest, AFullDiskStopsIndexingWithOneMessageAndSearchGoesOnOverWhatIsCommitted) {
  const std::filesystem::path small = m_data.path() / "small";
  std::filesystem::create_directories(small);
  // A file system of 8 MB of its own can be filled without touching the real disk; where mounting
  // is not allowed the test is skipped.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8m") != 0) {
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::filesystem::path folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{small};
  // Declared after the unmounting object and so destroyed first: the variable points back at the
  // old folder before the small disk goes.
  SavedDataHome onSmallDisk(small.string());
  indexAll();
  ASSERT_EQ(frame().indexing().progress().status, WriteStatus::Ok);
  const std::string path = indexSet();
  restart();
  // Room for the index to open (its shared memory file) but not for the new words of the book.
  m_library.write("disc/RUSSIAN/Classics/BEREG.RAR", WriteStoredRar({RarEntry{"BEREG.TXT", BookOfNewWords(1500)}}));
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(small.c_str(), &disk), 0);
  // Each file of the set makes its shared memory file anew as it opens.
  const auto spare = (std::uint64_t{160} + 48 * OpenToSearch(path)->shardCount()) << 10;
  const std::uint64_t free = std::uint64_t{disk.f_bavail} * disk.f_frsize;
  // Also keeps the unsigned subtraction below from wrapping into a huge filler.
  ASSERT_GT(free, spare);
  std::ofstream(small / "filler", std::ios::binary) << std::string(free - spare, 'f');

  indexAll();
  const IndexingProgress progress = frame().indexing().progress();
  EXPECT_EQ(progress.status, WriteStatus::DiskFull);
  // The book of new words is the one not done; the two unchanged books and the broken archive keep
  // their earlier outcome.
  EXPECT_EQ(progress.done, 3U);
  EXPECT_THAT(FaultBoxTexts(), ::testing::ElementsAre(::testing::HasSubstr("Нет места на диске")));
  EXPECT_THAT(frame().indexing().pane()->text().toStdString(), ::testing::HasSubstr("(диск полон)"));
  // A full disk must not be taken for damage, or a sound index would be set aside and rebuilt for
  // want of space.
  EXPECT_THAT(Damaged(path), ::testing::IsEmpty());
  // Record 0 was committed before the disk filled up, so search still finds it.
  EXPECT_EQ(found(QStringLiteral("шхуна")), std::vector<std::int32_t>{0});
  EXPECT_EQ(frame().indexing().toldFaults().size(), 1U);
  for (const std::string& told : frame().indexing().toldFaults()) {
    EXPECT_THAT(told, ::testing::Not(::testing::HasSubstr("SQL")));
  }

  // With room again, the next start indexes the book.
  std::filesystem::remove(small / "filler");
  restart();
  // The book refused before was never recorded as indexed, so the ordinary start takes it up
  // again.
  indexAll();
  EXPECT_EQ(frame().indexing().progress().status, WriteStatus::Ok);
  EXPECT_EQ(frame().indexing().progress().done, 4U);
  EXPECT_THAT(FaultBoxTexts(), ::testing::IsEmpty());
}

TEST_F(IndexFaultTest, ASecondRunningCopySearchesButDoesNotIndexWithOneMessage) {
  indexAll();
  const std::string path = indexSet();
  // This process must give up the index before the child asks for it, or the child would not
  // become the writer.
  frame().close();
  m_fixture.reset();
  changeOneBook();

  // The other copy: it takes the index and holds it until told to go.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  // A real second process, since what is tested is the hold that one running copy has on the index
  // against another.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    IndexSet other(path);
    // Tells whether the child became the writer; the parent insists on 'w', as the rest of the
    // test has no meaning otherwise.
    const char answer = other.isWriter() ? 'w' : 'r';
    (void)!::write(ready[1], &answer, 1);
    // The read blocks and so keeps the index held until the parent writes its byte, or until the
    // pipe closes because the parent has ended. _exit then skips the clean-up of the test program
    // and Qt, which belongs to the parent.
    char byte = 0;
    (void)!::read(release[0], &byte, 1);
    ::_exit(other.isWriter() ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char answer = 0;
  // Waits for the child's answer, so the new frame starts only once the index is taken. Should the
  // child die first, the read gives 0, because the parent has closed its own writing end.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'w');

  m_fixture = makeFixture();
  m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
  frame().viewSettings().cdDrive = 'D';
  indexAll();
  EXPECT_THAT(FaultBoxTexts(), ::testing::ElementsAre(std::string(IndexController::kOtherCopyMessage)));
  // The changed book waits for the copy that indexes; the others are searched as they were.
  const IndexingProgress progress = frame().indexing().progress();
  // Two unchanged books and the broken archive; the changed one stays undone because this copy may
  // not write.
  EXPECT_EQ(progress.done, 3U);
  EXPECT_EQ(progress.total, 4U);
  EXPECT_EQ(found(QStringLiteral("шхуна")), std::vector<std::int32_t>{0});
  // The word is only in the changed text of BEREG, which this copy has not indexed.
  EXPECT_TRUE(found(QStringLiteral("лодку")).empty());
  EXPECT_EQ(frame().indexing().toldFaults().size(), 1U);

  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(release[1]);
  // Exit code 0 means that the child was still the writer when it was let go: the frame did not
  // take the index from it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
