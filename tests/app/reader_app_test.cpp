/*
 * Runs whole start-ups of the application and looks at what they leave: the main frame, the book
 * list, the loaded catalogue, the settings and the history. A test first prepares the settings
 * file, the working folder and the answers to modal windows, then constructs CReaderApp and calls
 * InitInstance. That order matters, because InitInstance reads those inputs and may show message
 * boxes and the drive dialog before it returns. The last two tests go on after start-up, making
 * the settings file unwritable or locked and checking what is reported and what is kept.
 */
#include "app/cd_drive_dlg.h"
#include "app/main_frame.h"
#include "app/reader_app.h"
#include "history/reading_history.h"
#include "platform/settings_file_store.h"
#include "catalogue/book_table.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "modal_driver.h"
#include "support/child_process.h"
#include "support/dbase_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Each start gets a settings folder of its own, never the user's, and runs in a folder that holds
// a small catalogue.
class ReaderAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a store or an application is created, since both take the place of the settings
    // file from it.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config.path().string()));
    // Two rows, which is the count that the tests of a successful load expect from the list and
    // the table.
    m_library.write("textsr.dbf", WriteCatalogue({MakeCatalogueRow("Пушкин А.С.", "Капитанская дочка", "классика",
                                                                    1000, "KAPITAN", 1, 0),
                                                   MakeCatalogueRow("Гоголь Н.В.", "Нос", "классика", 200,
                                                                    "NOS", 2, 1)}));
    m_previousFolder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(m_library.path().string()));
  }
  // Runs before the members are destroyed, so the process has left the folder of m_library by the
  // time that object goes.
  void TearDown() override { QDir::setCurrent(m_previousFolder); }

  TempDir m_config;
  TempDir m_library;
  QString m_previousFolder;
  int m_argc = 1;
  // Seven letters and the terminating null fill the eight characters exactly; a longer name needs
  // a larger array.
  char m_name[8] = "pagorin";
  char* m_argv[2] = {m_name, nullptr};
};

TEST_F(ReaderAppTest, StartUpShowsTheMainWindowWithItsMdiArea) {
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  CMainFrame* frame = app.mainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CReaderApp::instance(), &app);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Pagorin"));
  EXPECT_NE(frame->mdiArea(), nullptr);
  EXPECT_EQ(frame->centralWidget(), frame->mdiArea());
  EXPECT_EQ(frame->viewSettings().viewBkColor, QColor(Qt::white));
}

TEST_F(ReaderAppTest, StartUpReadsTheUsersSettingsFile) {
  {
    // The inner scope ends the store before the application opens the same settings.
    SettingsFileStore store(CReaderApp::kRegistryKey, CReaderApp::kApplicationName);
    store.writeInt("CD", "CDdrive", 'G');
    // The lowest byte is red: 0xEE is red, 0xFF green and 0xC0 blue, which gives QColor(0xEE,
    // 0xFF, 0xC0) below.
    store.writeInt("Font", "ViewBkColor", 0x00C0FFEE);
    // The first number is the key that lookup() takes and the second is its answer, so lookup(5)
    // gives 77.
    store.writeText("History", "0", "5 77");
  }
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  EXPECT_EQ(app.mainFrame()->viewSettings().cdDrive, 'G');
  EXPECT_EQ(app.mainFrame()->viewSettings().viewBkColor, QColor(0xEE, 0xFF, 0xC0)) << "stored as 0x00BBGGRR";
  EXPECT_EQ(app.history().lookup(5), 77);
}

TEST_F(ReaderAppTest, TheBookListWindowIsThereBeforeTheEventLoopRuns) {
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  // Start-up returns once the catalogue is loaded: the window and its list are whole.
  CMainFrame* frame = app.mainFrame();
  ASSERT_NE(frame->bookListFrame(), nullptr);
  EXPECT_EQ(frame->mdiArea()->subWindowList(), QList<QMdiSubWindow*>{frame->bookListFrame()});
  EXPECT_TRUE(frame->bookListFrame()->isVisible());
  EXPECT_EQ(frame->activeChild(), frame->bookListFrame());
  EXPECT_TRUE(frame->toolBar()->isVisible());
  EXPECT_TRUE(frame->statusBar()->isVisible());
  EXPECT_EQ(frame->historyFrame(), nullptr);
  auto* bookList = dynamic_cast<CBookListFrame*>(frame->bookListFrame());
  ASSERT_NE(bookList, nullptr);
  // The rows on display and the records in the table are counted apart, so a table that loads
  // without reaching the list fails here.
  EXPECT_EQ(bookList->list().model()->rowCount(), 2);
  EXPECT_EQ(app.bookTable().count(), 2);
}

TEST_F(ReaderAppTest, WithoutACatalogueStartUpSaysWhereItLookedAndOffersTheDriveDialog) {
  // The settings folder holds no textsr.dbf, so start-up from here finds no catalogue, and the
  // message must name this folder.
  QDir::setCurrent(QString::fromStdString(m_config.path().string()));
  QString text;
  QString caption;
  bool driveDialogShown = false;
  // The handlers are nested in the order the windows appear. The one for the drive dialog is
  // registered before the box is accepted, because that dialog follows the box while InitInstance
  // is still running.
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    text = box.text();
    caption = box.windowTitle();
    WhenModal<CCDDriveDlg>([&](CCDDriveDlg& dialog) {
      driveDialogShown = true;
      dialog.reject();
    });
    box.accept();
  });
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  EXPECT_EQ(text, QStringLiteral("Can't open textsr.dbf (%1)").arg(QString::fromStdString(m_config.path().string())));
  EXPECT_EQ(caption, QStringLiteral("Error"));
  EXPECT_TRUE(driveDialogShown);
  auto* bookList = dynamic_cast<CBookListFrame*>(app.mainFrame()->bookListFrame());
  ASSERT_NE(bookList, nullptr);
  EXPECT_EQ(bookList->list().model()->rowCount(), 0);
}

TEST_F(ReaderAppTest, TheCatalogueIsFoundWhateverTheCaseOfItsName) {
  // On a case-sensitive file system this is a different name, so an exact match on the lower-case
  // one would find nothing.
  std::filesystem::rename(m_library.path() / "textsr.dbf", m_library.path() / "TEXTSR.DBF");
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  auto* bookList = dynamic_cast<CBookListFrame*>(app.mainFrame()->bookListFrame());
  ASSERT_NE(bookList, nullptr);
  EXPECT_EQ(bookList->list().model()->rowCount(), 2);
}

TEST_F(ReaderAppTest, TheDriveChosenAtTheFirstStartFillsTheListAtOnce) {
  // The catalogue is on a disc that Pagorin does not know yet; the reader picks its drive.
  {
    SettingsFileStore store(CReaderApp::kRegistryKey, CReaderApp::kApplicationName);
    // Gives the letter K the library folder as its disc, which puts a "K:" entry in the drive
    // dialog.
    store.writeText("Drives", "K", m_library.path().string());
  }
  QDir::setCurrent(QString::fromStdString(m_config.path().string()));
  int messages = 0;
  int dialogs = 0;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    ++messages;
    WhenModal<CCDDriveDlg>([&](CCDDriveDlg& dialog) {
      ++dialogs;
      // Matched by its beginning, so that further text after the letter does not matter.
      const QList<QListWidgetItem*> entries = dialog.driveList()->findItems(QStringLiteral("K:"), Qt::MatchStartsWith);
      ASSERT_EQ(entries.size(), 1);
      dialog.driveList()->setCurrentItem(entries.front());
      dialog.accept();
    });
    box.accept();
  });
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  // One message and one dialog: the accepted drive loads the catalogue without a second round.
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(dialogs, 1);
  auto* bookList = dynamic_cast<CBookListFrame*>(app.mainFrame()->bookListFrame());
  ASSERT_NE(bookList, nullptr);
  EXPECT_EQ(bookList->list().model()->rowCount(), 2);
  EXPECT_EQ(app.bookTable().count(), 2);
  EXPECT_EQ(app.mainFrame()->viewSettings().cdDrive, 'K');
  EXPECT_EQ(app.settings().readInt("CD", "CDdrive", 0), 'K');
}

TEST_F(ReaderAppTest, ADriveWithoutTheCatalogueSaysSoAndAsksAgain) {
  TempDir emptyDisc;
  {
    SettingsFileStore store(CReaderApp::kRegistryKey, CReaderApp::kApplicationName);
    store.writeText("Drives", "K", emptyDisc.path().string());
  }
  QDir::setCurrent(QString::fromStdString(m_config.path().string()));
  std::vector<QString> texts;
  int dialogs = 0;
  // A std::function rather than an auto lambda, because the handler has to name itself. The run
  // is: first message, first dialog picks K, second message names K's folder, second dialog is
  // rejected. That gives two texts and two dialogs.
  std::function<void(QMessageBox&)> onMessage = [&](QMessageBox& box) {
    texts.push_back(box.text());
    WhenModal<CCDDriveDlg>([&](CCDDriveDlg& dialog) {
      ++dialogs;
      if (dialogs == 2) {
        dialog.reject();
        return;
      }
      dialog.driveList()->setCurrentItem(dialog.driveList()->findItems(QStringLiteral("K:"), Qt::MatchStartsWith).value(0));
      // Registered before accept(), since accepting the empty drive is what brings up the second
      // message.
      WhenModal<QMessageBox>(onMessage);
      dialog.accept();
    });
    box.accept();
  };
  WhenModal<QMessageBox>(onMessage);
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], QStringLiteral("Can't open textsr.dbf (%1)").arg(QString::fromStdString(emptyDisc.path().string())));
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(app.bookTable().count(), 0);
}

TEST_F(ReaderAppTest, ASettingsFileThatCannotBeWrittenIsReportedOncePerSession) {
  // A folder where the file should be: the defaults at start, and no write can succeed.
  const std::string file = m_config.file("Mirostan/Shelvora 1.0/Pagorin.conf");
  std::filesystem::create_directories(file);
  CReaderApp app(m_argc, m_argv);
  app.InitInstance();
  EXPECT_EQ(app.mainFrame()->viewSettings().viewBkColor, QColor(Qt::white));

  int boxes = 0;
  QString caption;
  QString text;
  // Has to be called before the write that may fail, because the box appears during that write and
  // needs someone to close it.
  const auto closeTheReport = [&] {
    WhenModal<QMessageBox>([&](QMessageBox& box) {
      ++boxes;
      caption = box.windowTitle();
      text = box.text();
      box.accept();
    });
  };
  closeTheReport();
  EXPECT_FALSE(app.settings().writeInt("Font", "ViewBkColor", 0x00C0FFEE));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(caption, QStringLiteral("Error"));
  EXPECT_EQ(text, QString::fromStdString("Cannot write the settings file " + file + ": Is a directory"));
  // The next failure of the session is not shown again; the value is in use all the same.
  closeTheReport();
  app.history().remember(1, 5);
  // Gives a box that was merely postponed the chance to appear, so that a count still at 1 means
  // there was none.
  QApplication::processEvents();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(app.settings().readInt("Font", "ViewBkColor", 0), 0x00C0FFEE);
  EXPECT_EQ(app.history().lookup(1), 5);
}

TEST_F(ReaderAppTest, ASettingsLockHeldByAnotherCopyCostsAMomentAndLosesNoClosedBook) {
  const std::string file = m_config.file("Mirostan/Shelvora 1.0/Pagorin.conf");
  // Only the parent folder is made here, so the file itself stays writable and the lock is the one
  // obstacle.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  {
    CReaderApp app(m_argc, m_argv);
    app.InitInstance();
    ChildProcess other(SettingsLockHolderCommand(file, 0));
    // Waiting for this line makes sure that the lock is taken before remember() tries to write.
    ASSERT_EQ(other.readLine(), "held");

    QString text;
    int boxes = 0;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
      ++boxes;
      text = box.text();
      box.accept();
    });
    // The time measured includes showing and closing the message box, which happens inside
    // remember().
    const auto start = std::chrono::steady_clock::now();
    app.history().remember(1, 5);  // a book closes
    // Before, the window froze ten seconds here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(text, QString::fromStdString("Cannot write the settings file " + file + ": another copy of Pagorin, process " +
                                           std::to_string(other.pid()) + ", holds the settings"));
    EXPECT_EQ(app.history().lookup(1), 5);

    // Файл → Выход while the other copy still holds the settings; it lets go before the end.
    app.mainFrame()->commandAction(CommandId::Exit)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(app.mainFrame()->isVisible());
    // After this only the destruction of app remains in the scope, so the entry that the lock kept
    // out has to reach the file there.
    other.finish();
  }
  // A new store reads the file itself, so the entry cannot come from the memory of the application
  // that has ended.
  SettingsFileStore stored(file);
  ReadingHistory history(stored);
  EXPECT_EQ(history.entries()[0], (HistoryEntry{1, 5})) << "the closed book is in the history";
  EXPECT_FALSE(std::filesystem::exists(file + ".lock"));
}

}  // namespace
