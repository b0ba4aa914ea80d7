/*
 * Checks that a disc image can be picked for a drive letter, first in the dialog alone and then
 * through the main frame's command. A scripted answer takes the place of the file chooser. The
 * first test reads the pick back from the dialog, the second accepts the dialog and reads what
 * reached the settings. In both, C fills row 0 of the list, so row 1 is the CD-ROM letter.
 */
#include "app/cd_drive_dlg.h"
#include "app/main_frame.h"
#include "frame_fixture.h"
#include "modal_driver.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

namespace {

TEST(CdDriveDialog, AnImagePickedForTheSelectedLetterIsShownAndChoosesThatLetter) {
  TempDir dir;
  const std::string mapped = dir.write("images/disc1.iso", "image");
  DriveTable drives;
  drives.assign('C', "/", DriveType::Fixed);
  drives.assign('E', mapped, DriveType::CdRom);
  ScriptedCommonDialogs dialogs;
  // The two clicks below take these in order: a cancel, then a path with letters outside ASCII.
  dialogs.imageAnswers = {std::nullopt, std::string("/home/reader/Образы/disc2.iso")};
  CCDDriveDlg dialog(drives, dialogs);
  dialog.setDriveLetter('C');
  dialog.show();
  EXPECT_EQ(dialog.imageButton()->text(), QStringLiteral("Образ диска..."));
  // Beside "Папка...", on the same line, apart from it.
  EXPECT_EQ(dialog.imageButton()->y(), dialog.folderButton()->y());
  EXPECT_LT(dialog.imageButton()->geometry().right(), dialog.folderButton()->x());
  dialog.driveList()->setCurrentRow(1);
  dialog.imageButton()->click();  // cancelled
  EXPECT_TRUE(dialog.chosenFolders().empty());
  dialog.imageButton()->click();
  EXPECT_EQ(dialogs.imageCalls, (std::vector<std::string>{dir.file("images"), dir.file("images")}))
      << "starts in the folder of the letter's image";
  EXPECT_TRUE(dialogs.folderCalls.empty());
  EXPECT_EQ(dialog.chosenFolders(), (std::map<char, std::string>{{'E', "/home/reader/Образы/disc2.iso"}}));
  EXPECT_EQ(dialog.driveList()->item(1)->text(), QStringLiteral("E: /home/reader/Образы/disc2.iso"));
  EXPECT_EQ(dialog.driveLetter(), 'E');
}

TEST(CdDriveCommand, APickedImageIsStoredInDrivesAsAFolderIs) {
  FrameFixture fixture;
  DriveTable drives;
  drives.assign('C', "/", DriveType::Fixed);
  drives.assign('D', "/media/cdrom0", DriveType::CdRom);
  fixture.drives = drives;
  fixture.settings.writeInt("CD", "CDdrive", 'C');
  fixture.frame().viewSettings().cdDrive = 'C';
  // Forgets the set-up's own writes, so the log compared below holds just those of the command.
  fixture.settings.clearWriteLog();
  fixture.dialogs->imageAnswers.push_back(std::string("/srv/library/DISC2.NRG"));
  WhenModal<CCDDriveDlg>([](CCDDriveDlg& dialog) {
    dialog.driveList()->setCurrentRow(1);
    dialog.imageButton()->click();
    dialog.accept();
  });
  fixture.frame().commandAction(CommandId::CdDrive)->trigger();
  // The order counts too: the mapping is written before the selected letter, and C, which did not
  // change, is not written.
  EXPECT_EQ(fixture.settings.writeLog(), (std::vector<std::string>{"Drives/D", "CD/CDdrive"}));
  EXPECT_EQ(fixture.settings.readText("Drives", "D", ""), "/srv/library/DISC2.NRG");
  EXPECT_EQ(fixture.settings.readInt("CD", "CDdrive", 0), 'D');
}

}  // namespace
