#include "app/main_frame.h"
#include "catalogue/book_table.h"
#include "frame_fixture.h"
#include "history/reading_history.h"
#include "platform/settings_store.h"
#include "support/one_book_library.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every widget that shows as a window of its own, by class and object name, while it is there.
class WindowsShown final : public QObject {
 public:
  WindowsShown() { qApp->installEventFilter(this); }
  ~WindowsShown() override { qApp->removeEventFilter(this); }

  std::vector<std::string> names;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (const auto* widget = qobject_cast<const QWidget*>(watched); widget != nullptr && widget->isWindow()) {
        names.push_back(std::string(widget->metaObject()->className()) + " '" + widget->objectName().toStdString() +
                        "'");
      }
    }
    return false;
  }
};

// A text of 16 MB, which the extraction unpacks and the view lays out with its bar shown.
std::vector<std::uint8_t> LongText() {
  const std::string line = "\xAC\xA0\xE0\xE1 \xA8 \xA2\xA5\xAD\xA5\xE0\xA0 line of a long book\r\n";  // 866
  std::vector<std::uint8_t> text;
  text.reserve(16 * 1024 * 1024 + line.size());
  while (text.size() < 16 * 1024 * 1024) {
    text.insert(text.end(), line.begin(), line.end());
  }
  return text;
}

class OpenWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteOneBookLibrary(m_library.path(), LongText());
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    ASSERT_TRUE(m_table.load(m_library.file("textsr.dbf").c_str(), messages, listener));
    m_fixture->drives.assign('D', m_library.file("disc"), DriveType::CdRom);
    m_fixture->frame().viewSettings().cdDrive = 'D';
  }

  TempDir m_library;
  BookTable m_table;
  std::unique_ptr<FrameFixture> m_fixture = std::make_unique<FrameFixture>(nullptr, &m_table);
};

// The bars and the book's window show inside the main window: nothing flashes up beside it.
TEST_F(OpenWindowsTest, OpeningALongBookShowsNoWindowOfItsOwn) {
  WindowsShown shown;
  ASSERT_TRUE(m_fixture->frame().OpenBook(m_table[0]));
  ASSERT_EQ(m_fixture->frame().openBookList().size(), 1u);
  EXPECT_EQ(shown.names, std::vector<std::string>{});
}

// The same for the program's own list windows, the book list loading its catalogue.
TEST(OpenWindows, TheListWindowsShowNoWindowOfTheirOwn) {
  TempDir library;
  WriteOneBookLibrary(library.path(), {'t', 'e', 'x', 't'});
  BookTable table;
  MemorySettingsStore historyStore;
  ReadingHistory history(historyStore);
  FrameFixture fixture(
      [&](MainFrameDependencies& dependencies) {
        dependencies.history = &history;
        dependencies.listWindows = std::make_unique<ListWindows>();
      },
      &table);
  // The catalogue of the working folder, as the program is started beside one.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(library.path());
  WindowsShown shown;
  fixture.frame().OnBookList();
  fixture.frame().OnHistory();
  std::filesystem::current_path(previous);
  ASSERT_NE(fixture.frame().bookListFrame(), nullptr);
  ASSERT_NE(fixture.frame().historyFrame(), nullptr);
  EXPECT_EQ(table.count(), 1) << "the catalogue was loaded";
  EXPECT_EQ(shown.names, std::vector<std::string>{});
}

}  // namespace
