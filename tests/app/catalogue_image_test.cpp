/*
 * Checks that a catalogue inside a CD image is found and read, first by the lookup for one disc,
 * then by the choice made at startup, then by the whole program. The fixture builds two images
 * from folders and moves the process into an empty working folder, because a catalogue lying there
 * would win over the images. The last test also redirects the settings folder, so that the program
 * reads drives prepared by the test.
 */
#include "app/catalogue_folder.h"
#include "app/cd_drive_dlg.h"
#include "app/main_frame.h"
#include "app/reader_app.h"
#include "catalogue/book_table.h"
#include "discs/disc_image.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "modal_driver.h"
#include "platform/drive_table.h"
#include "platform/settings_file_store.h"
#include "support/dbase_writer.h"
#include "support/disc_image_writer.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps every byte as stored. A file that can't be opened gives an empty string, not
  // an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes a catalogue file stands for: its window of the file, or the whole file.
std::string CatalogueBytes(const CatalogueFile& file) {
  const std::string bytes = ReadFile(file.path);
  // A negative length means there is no window, as with the copy made from raw sectors, whose
  // length is -1.
  if (file.window.length < 0) {
    return bytes;
  }
  return bytes.substr(static_cast<std::size_t>(file.window.start), static_cast<std::size_t>(file.window.length));
}

// Disc 1 with the catalogue and disc 2 without, each as an image of its folder; the tests run in
// a working folder without a catalogue.
class CatalogueInImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<unsigned char> catalogue = WriteCatalogue({MakeCatalogueRow("Пушкин А.С.", "Капитанская дочка", "классика", 1000, "KAPITAN", 1, 0),
                                  MakeCatalogueRow("Гоголь Н.В.", "Нос", "классика", 200, "NOS", 2, 1)});
    m_catalogue.assign(catalogue.begin(), catalogue.end());
    m_dir.write("disc1/TEXTSR.DBF", m_catalogue);
    m_dir.write("disc1/LIBRARY.#01", "");
    m_dir.write("disc2/LIBRARY.#02", "");
    std::string error;
    for (const char* disc : {"disc1", "disc2"}) {
      // ISO level 1 limits names to the 8.3 form, and the relaxed option lets the # in the LIBRARY
      // names through. Without a tool to make images the test is skipped, not failed.
      if (!MakeIsoImage(m_dir.file(disc), m_dir.file(std::string(disc) + ".iso"), {"-iso-level", "1", "-relaxed-filenames"},
                        error)) {
        GTEST_SKIP() << "no ISO image can be made: " << error;
      }
    }
    std::filesystem::create_directories(m_dir.path() / "work");
    // Remembered only after the images are made, so an empty path in TearDown means that the skip
    // came first and the working folder never changed.
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.path() / "work");
  }
  void TearDown() override {
    if (!m_previous.empty()) {
      std::filesystem::current_path(m_previous);
    }
  }

  std::string image(int disc) const { return m_dir.file("disc" + std::to_string(disc) + ".iso"); }

  TempDir m_dir;
  std::string m_catalogue;
  std::filesystem::path m_previous;
};

TEST_F(CatalogueInImage, AnImageGivesItsCatalogueInPlaceOrAsACopyAndOneWithoutNamesItself) {
  // Plain sectors: the window of the image itself, read as it lies.
  const CatalogueFile inImage = CatalogueFileOnDisc(image(1));
  EXPECT_FALSE(inImage.copy);
  EXPECT_EQ(inImage.path, image(1));
  EXPECT_EQ(CatalogueBytes(inImage), m_catalogue);
  BookTable table;
  RecordingMessageBox messages;
  CatalogueLoadListener listener;
  // The path is that of the whole image, so the window has to go along for the table to start at
  // the catalogue's first byte.
  ASSERT_TRUE(table.load(inImage.path.c_str(), messages, listener, nullptr, inImage.window));
  EXPECT_EQ(table.count(), 2);
  // Raw sectors: a copy.
  const std::string raw = m_dir.write("disc1.bin", RawSectors(ReadFile(image(1)), 1));
  const CatalogueFile copied = CatalogueFileOnDisc(raw);
  ASSERT_TRUE(copied.copy);
  EXPECT_EQ(copied.window.length, -1);
  EXPECT_EQ(ReadFile(copied.path), m_catalogue);
  const CatalogueFile without = CatalogueFileOnDisc(image(2));
  EXPECT_FALSE(without.copy);
  // Without a catalogue the result is still a path, the default name placed below the image as if
  // it were a folder.
  EXPECT_EQ(without.path, std::filesystem::path(image(2)) / "textsr.dbf");
  // 40 sectors of 2048 bytes make 81920 bytes, enough to reach sector 16, where ISO volume
  // descriptors begin, but the filler there is no descriptor.
  const std::string damaged = m_dir.write("damaged.iso", std::string(40 * 2048, '\x7F'));
  EXPECT_EQ(CatalogueFileOnDisc(damaged).path, std::filesystem::path(damaged) / "textsr.dbf");
  // A folder is looked into as before.
  const CatalogueFile folder = CatalogueFileOnDisc(m_dir.file("disc1"));
  EXPECT_FALSE(folder.copy);
  EXPECT_EQ(folder.path, m_dir.path() / "disc1" / "TEXTSR.DBF");
}

TEST_F(CatalogueInImage, TheWorkingFolderComesFirstThenTheChosenImageThenAnyOther) {
  struct Case {
    const char* name;
    const char* driveE;  // "1", "2": that disc's image; "folder": disc 1's folder
    const char* driveF;
    bool inWorkingFolder;
    const char* expected;  // "working", "image"
  };
  const Case cases[] = {
      {"the working folder's", "1", "2", true, "working"},
      {"the chosen image's", "1", "2", false, "image"},
      {"another image's", "2", "1", false, "image"},
      {"a folder is the working folder's business", "folder", "2", false, "working"},
      {"none", "2", "2", false, "working"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The cases share one working folder, so the file from the first would otherwise win in all
    // the later ones. Removing a file that isn't there is no error.
    std::filesystem::remove(m_dir.path() / "work" / "textsr.dbf");
    if (test.inWorkingFolder) {
      m_dir.write("work/textsr.dbf", "local");
    }
    const auto at = [this](const std::string& which) {
      return which == "folder" ? m_dir.file("disc1") : image(which == "1" ? 1 : 2);
    };
    DriveTable drives;
    drives.assign('C', "/", DriveType::Fixed);
    drives.assign('E', at(test.driveE), DriveType::CdRom);
    drives.assign('F', at(test.driveF), DriveType::CdRom);
    const CatalogueFile file = StartingCatalogue(drives, 'E');
    if (std::string(test.expected) == "image") {
      // Stops the test on failure, since the bytes compared next make sense only for an image.
      ASSERT_TRUE(file.inImage());
      EXPECT_EQ(CatalogueBytes(file), m_catalogue);
    } else {
      EXPECT_FALSE(file.inImage());
      // The relative name comes back whether or not the file exists: in the last two cases the
      // working folder is empty.
      EXPECT_EQ(file.path, std::filesystem::path("textsr.dbf"));
    }
  }
}

TEST_F(CatalogueInImage, TheProgramStartsWithTheCatalogueOfTheChosenImageAndNoMessage) {
  TempDir config;
  const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
  // Has to be set before the store and the program are created, so that both use the temporary
  // folder.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
  {
    // The block closes the store before the program opens the same settings.
    SettingsFileStore store(CReaderApp::kRegistryKey, CReaderApp::kApplicationName);
    // The chosen drive K holds disc 2, which has no catalogue, so the two books counted below can
    // come only from the image in L.
    store.writeText("Drives", "K", image(2));
    store.writeText("Drives", "L", image(1));
    store.writeInt("CD", "CDdrive", 'K');
  }
  int messages = 0;
  // Set up before the start because a modal box would otherwise block the test. If one appears it
  // is counted and accepted, and a drive dialog opened after it is rejected, so the test ends with
  // a failed count and doesn't hang.
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    ++messages;
    WhenModal<CCDDriveDlg>([](CCDDriveDlg& dialog) { dialog.reject(); });
    box.accept();
  });
  int argc = 1;
  char name[] = "pagorin";
  char* argv[] = {name, nullptr};
  {
    // The inner block destroys the program before the environment is put back, while argc and
    // argv, declared outside, outlive it.
    CReaderApp app(argc, argv);
    app.InitInstance();
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(app.bookTable().count(), 2);
    auto* bookList = dynamic_cast<CBookListFrame*>(app.mainFrame()->bookListFrame());
    ASSERT_NE(bookList, nullptr);
    // The list's model must show the same two rows as the table, so loading the table alone is not
    // enough.
    EXPECT_EQ(bookList->list().model()->rowCount(), 2);
  }
  // A variable that was unset before comes back empty, which the XDG rules treat the same way.
  qputenv("XDG_CONFIG_HOME", previousConfig);
}

}  // namespace
