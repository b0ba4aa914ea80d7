/*
 * Checks how files and folders named on the command line become CD drives for one session. The
 * fixture builds the discs in a temporary folder and makes that folder the working directory, so
 * that absolute and relative names can both be tried. The first test hands argument lists and a
 * fixed drive table straight to the functions; the second starts the whole application with a real
 * argv and reads the outcome from its frame, book table and settings.
 */
#include "app/cd_drive_dlg.h"
#include "app/main_frame.h"
#include "app/reader_app.h"
#include "app/start_discs.h"
#include "catalogue/book_table.h"
#include "modal_driver.h"
#include "platform/settings_store.h"
#include "support/dbase_writer.h"
#include "support/disc_image_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>

#include <filesystem>

namespace {

// Disc 1 (the catalogue and its marker) as an image, disc 2 as a folder and as an image, a file
// that is no disc; the tests run in their folder, which holds no catalogue.
class StartDiscsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<unsigned char> catalogue =
        WriteCatalogue({MakeCatalogueRow("Пушкин А.С.", "Капитанская дочка", "классика", 1000, "KAPITAN", 1, 0),
                        MakeCatalogueRow("Гоголь Н.В.", "Нос", "классика", 200, "NOS", 2, 1)});
    m_dir.write("one/TEXTSR.DBF", std::string(catalogue.begin(), catalogue.end()));
    m_dir.write("one/LIBRARY.#01", "");
    m_dir.write("two/LIBRARY.#02", "");
    m_dir.write("notes.txt", "no disc");
    std::string error;
    for (const char* disc : {"one", "two"}) {
      if (!MakeIsoImage(m_dir.file(disc), m_dir.file(std::string(disc) + ".iso"), {"-iso-level", "1", "-relaxed-filenames"},
                        error)) {
        // Returns from SetUp at once, so the working folder is still unchanged and m_previous
        // still empty.
        GTEST_SKIP() << "no ISO image can be made: " << error;
      }
    }
    m_previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(m_dir.path().string()));
  }
  void TearDown() override {
    // Empty after a skipped SetUp, when there is no folder to go back to.
    if (!m_previous.isEmpty()) {
      QDir::setCurrent(m_previous);
    }
  }

  TempDir m_dir;
  QString m_previous;
};

TEST_F(StartDiscsTest, UsableDiscsTakeFreeLettersAndTheCatalogueDiscIsChosen) {
  DriveTable drives;
  drives.assign('C', "/", DriveType::Fixed);
  drives.assign('D', "/media/cdrom0", DriveType::CdRom);
  drives.assign('F', "/media/cdrom1", DriveType::CdRom);
  // Relative names are taken from the working folder; options are skipped.
  const StartDiscs discs = ExamineStartDiscs({"-platform", "two", "notes.txt", m_dir.file("one.iso"), "missing.iso"}, drives);
  // C, D and F are taken, so the discs get E and then G in the order they were named, stepping
  // over F. A and B are free too but are not handed out.
  EXPECT_EQ(discs.letters, (std::map<char, std::string>{{'E', m_dir.file("two")}, {'G', m_dir.file("one.iso")}}));
  // The disc with the catalogue wins although it was named second.
  EXPECT_EQ(discs.chosen, 'G');
  EXPECT_EQ(discs.rejected, (std::vector<std::string>{"notes.txt", "missing.iso"}));
  const DriveTable withDiscs = WithStartDiscs(drives, discs);
  EXPECT_EQ(withDiscs.folder('G'), m_dir.file("one.iso"));
  EXPECT_EQ(withDiscs.type('E'), DriveType::CdRom);
  EXPECT_EQ(withDiscs.folder('D'), "/media/cdrom0");
  // Without a catalogue among them, the first disc is the chosen one.
  EXPECT_EQ(ExamineStartDiscs({"two.iso"}, drives).chosen, 'E');
  EXPECT_FALSE(ExamineStartDiscs({"notes.txt"}, drives).chosen);
}

TEST_F(StartDiscsTest, TheProgramStartsOnTheGivenImagesAndNamesWhatIsNoDisc) {
  TempDir config;
  const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
  std::vector<QString> texts;
  // Set up before InitInstance, because a modal box opened there would otherwise wait for a click
  // that never comes.
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    texts.push_back(box.text());
    box.accept();
  });
  std::string name = "pagorin";
  std::string two = m_dir.file("two.iso");
  std::string one = "one.iso";
  std::string notes = "notes.txt";
  // The entries point into the strings above, which therefore have to outlive app. The closing
  // null is not counted in argc.
  char* argv[] = {name.data(), two.data(), one.data(), notes.data(), nullptr};
  int argc = 4;
  {
    CReaderApp app(argc, argv);
    app.InitInstance();
    // One box only: both images are taken without a word.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].toStdString(), RejectedDiscMessage("notes.txt"));
    EXPECT_EQ(app.bookTable().count(), 2);
    const DriveTable drives = app.mainFrame()->currentDriveTable();
    const char chosen = static_cast<char>(app.mainFrame()->viewSettings().cdDrive);
    EXPECT_EQ(drives.folder(chosen), m_dir.file("one.iso"));
    bool twoMapped = false;
    // The letter of the second disc depends on the drives of the machine running the test, so the
    // whole alphabet is searched.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      twoMapped = twoMapped || drives.folder(letter) == m_dir.file("two.iso");
    }
    EXPECT_TRUE(twoMapped);
    // The session's discs are not stored.
    EXPECT_EQ(app.settings().readInt("CD", "CDdrive", 0), 0);
    EXPECT_EQ(app.settings().readText("Drives", std::string(1, chosen), ""), "");
  }
  qputenv("XDG_CONFIG_HOME", previousConfig);
}

}  // namespace
