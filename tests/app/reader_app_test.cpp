#include "app/main_frame.h"
#include "app/reader_app.h"
#include "history/reading_history.h"
#include "platform/qsettings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Each start gets a settings folder of its own, never the user's.
class ReaderAppTest : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config.path().string())); }
  TempDir m_config;
  int m_argc = 1;
  char m_name[8] = "pagorin";
  char* m_argv[2] = {m_name, nullptr};
};

TEST_F(ReaderAppTest, StartUpShowsTheMainWindowWithItsMdiArea) {
  CReaderApp app(m_argc, m_argv);
  ASSERT_TRUE(app.InitInstance());
  CMainFrame* frame = app.mainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CReaderApp::instance(), &app);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Pagorin"));
  EXPECT_NE(frame->mdiArea(), nullptr);
  EXPECT_EQ(frame->centralWidget(), frame->mdiArea());
  EXPECT_EQ(frame->viewSettings().viewBkColor, 0xFFFFFFu);
  EXPECT_EQ(app.ExitInstance(3), 3);
}

TEST_F(ReaderAppTest, StartUpReadsTheUsersSettingsFile) {
  {
    QSettingsStore store(CReaderApp::kRegistryKey, CReaderApp::kApplicationName);
    store.writeInt("CD", "CDdrive", 'G');
    store.writeInt("Font", "ViewBkColor", 0x00C0FFEE);
    store.writeText("History", "0", "5 77");
  }
  CReaderApp app(m_argc, m_argv);
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.mainFrame()->viewSettings().cdDrive, 'G');
  EXPECT_EQ(app.mainFrame()->viewSettings().viewBkColor, 0x00C0FFEEu);
  EXPECT_EQ(app.history().lookup(5), 77);
}

TEST_F(ReaderAppTest, TheBookListWindowIsThereBeforeTheEventLoopRuns) {
  CReaderApp app(m_argc, m_argv);
  ASSERT_TRUE(app.InitInstance());
  // No event has been processed since: what is here, start-up made synchronously.
  CMainFrame* frame = app.mainFrame();
  ASSERT_NE(frame->bookListFrame(), nullptr);
  EXPECT_EQ(frame->mdiArea()->subWindowList(), QList<QMdiSubWindow*>{frame->bookListFrame()});
  EXPECT_TRUE(frame->bookListFrame()->isVisible());
  EXPECT_EQ(frame->activeChild(), frame->bookListFrame());
  EXPECT_TRUE(frame->toolBar()->isVisible());
  EXPECT_TRUE(frame->statusBar()->isVisible());
  EXPECT_EQ(frame->historyFrame(), nullptr);
}

}  // namespace
