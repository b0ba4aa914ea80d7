#include "app/main_frame.h"
#include "app/reader_app.h"
#include "history/reading_history.h"
#include "platform/qsettings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>

namespace {

// Each start gets a settings folder of its own, never the user's.
class ReaderAppTest : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config.path().string())); }
  TempDir m_config;
};

TEST_F(ReaderAppTest, StartUpShowsTheMainWindowWithItsMdiArea) {
  int argc = 1;
  char name[] = "pagorin";
  char* argv[] = {name, nullptr};
  CReaderApp app(argc, argv);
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
  int argc = 1;
  char name[] = "pagorin";
  char* argv[] = {name, nullptr};
  CReaderApp app(argc, argv);
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.mainFrame()->viewSettings().cdDrive, 'G');
  EXPECT_EQ(app.mainFrame()->viewSettings().viewBkColor, 0x00C0FFEEu);
  EXPECT_EQ(app.history().lookup(5), 77);
}

}  // namespace
