/*
 * Drives the font, background, CD drive and about dialogs, first on their own and then through the
 * main window's commands. Dialog tests construct the dialog, act on its widgets and read its
 * getters. Command tests build a FrameFixture, line up the user's answer, trigger the command, and
 * then compare three places that must agree: the stored settings, the frame's view settings and
 * the open book views. The answer comes either from scripted dialogs, which take it from a queue,
 * or from WhenModal, which acts on a real dialog while it runs. Both must be set up before the
 * command is triggered.
 */
#include "app/about_dialog.h"
#include "app/cd_drive_dlg.h"
#include "app/font_color_dialog.h"
#include "app/qt_common_dialogs.h"
#include "frame_fixture.h"
#include "platform/codepage.h"
#include "ui_base/log_font.h"
#include "ui_base/view_settings.h"
#include "modal_driver.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include "support/stored_font.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDir>
#include <QFontDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace {

// Converts at the screen's resolution, so that the expected fonts can be compared with those the
// program makes from the same record.
QFont FontOf(const LOGFONT& font) { return FontFromLogFont(font, ScreenDotsPerInch()); }

// Compares the point size exactly, fractions included, so a size rounded by a dialog counts as a
// different font. The style name is left out; a test that cares about it checks it separately.
bool SameFont(const QFont& a, const QFont& b) {
  return a.family() == b.family() && a.pointSizeF() == b.pointSizeF() && a.weight() == b.weight() &&
         a.italic() == b.italic() && a.underline() == b.underline() && a.strikeOut() == b.strikeOut();
}

// ---- font ----------------------------------------------------------------------------------

// Three open books with their entries, as opening them leaves them.
struct OpenBooks {
  // The entries go into the frame's openBookList() as well as into frames, because creating a
  // child window here is followed by a separate push. The struct does not delete the frames, so
  // its pointers serve only while those windows exist.
  explicit OpenBooks(CMainFrame& frame) {
    for (int i = 0; i < 3; ++i) {
      auto* book = new CBookViewFrame;
      frame.CreateNewChild(book, WindowIconId::BookView);
      frame.openBookList().push_back(OpenBookEntry{book, nullptr});
      frames.push_back(book);
    }
  }
  std::vector<CBookViewFrame*> frames;
};


TEST(FontColorDialog, StartsFromTheCurrentFontAndColourAndGivesTheChoiceBack) {
  const QFont start = FontOf(FontNamed("Courier", -16, 400));
  FontColorDialog dialog(start, QColor(0x33, 0x66, 0x99));
  EXPECT_EQ(dialog.selectedFont().family(), start.family());
  EXPECT_EQ(dialog.selectedColour(), QColor(0x33, 0x66, 0x99));
  dialog.setSelectedColour(Qt::red);
  EXPECT_EQ(dialog.selectedColour(), QColor(Qt::red));
}

// The dialog opens on the face, style and size it is given, with a Russian sample, and gives the
// same font back when nothing was changed: faces that stand in for others, sizes between whole
// points, weights between the faces' styles.
TEST(FontColorDialog, OpensOnTheCurrentStyleAndGivesTheFontBackUnchanged) {
  struct Case {
    const char* face;
    std::int32_t height;
    std::int32_t weight;
    bool italic;
    bool shownBold;  // the style the dialog shows: the nearest the face has
  };
  // Negative heights give the character height and positive ones the cell height, so the first row
  // takes the other conversion path. The 600 row lies between regular and bold: it has to be shown
  // as bold but handed back as 600.
  const Case cases[] = {
      {"Courier", 16, 400, false, false},       {"DejaVu Serif", -13, 400, false, false},
      {"DejaVu Serif", -16, 700, false, true},  {"DejaVu Serif", -16, 400, true, false},
      {"DejaVu Sans", -21, 700, true, true},    {"DejaVu Sans Mono", -15, 600, false, true},
      {"Times New Roman", -19, 400, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + " " + std::to_string(c.weight) +
                 (c.italic ? " italic" : ""));
    LOGFONT stored = FontNamed(c.face, c.height, c.weight);
    stored.lfItalic = c.italic ? 1 : 0;
    const QFont start = FontOf(stored);
    FontColorDialog dialog(start, Qt::black);
    const QFont shown = dialog.fontChooser()->currentFont();
    EXPECT_EQ(shown.italic(), c.italic) << "the style shown: " << qPrintable(shown.styleName());
    EXPECT_EQ(shown.weight() >= QFont::Bold, c.shownBold) << "the style shown: " << qPrintable(shown.styleName());
    // The chooser shows whole points while the font may hold a fraction. At 96 dots per inch a
    // height of -13 is 9.75 points: 10 is shown, yet the SameFont check below still demands 9.75
    // from selectedFont().
    EXPECT_EQ(shown.pointSize(), qRound(start.pointSizeF()));
    // This is the object name Qt itself gives the sample field inside QFontDialog; the assertion
    // stops the test before the pointer is used if no such child exists.
    const auto* sample = dialog.fontChooser()->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->text(), QStringLiteral("АаБбВвГг"));
    EXPECT_TRUE(SameFont(dialog.selectedFont(), start)) << qPrintable(dialog.selectedFont().toString());
  }
}

TEST(FontColorDialog, GivesWhatTheUserChangedAndKeepsTheRest) {
  LOGFONT stored = FontNamed("Courier", -13, 600);
  const QFont start = FontOf(stored);
  FontColorDialog dialog(start, Qt::black);
  QFontDialog& chooser = *dialog.fontChooser();
  // Starts from the font the chooser shows, not from the one passed in, so that underline is the
  // single difference a user would have made. The rounded size and the bold shown for 600 are then
  // no changes, and selectedFont() has to return the original values for them.
  QFont underlined = chooser.currentFont();
  underlined.setUnderline(true);
  chooser.setCurrentFont(underlined);
  QFont expected = start;
  expected.setUnderline(true);
  EXPECT_TRUE(SameFont(dialog.selectedFont(), expected)) << "the stand-in's name, the size and weight stay";

  QFont other = chooser.currentFont();
  other.setFamily(QStringLiteral("DejaVu Serif"));
  // A style name left from the previous face would take precedence over the weight when Qt matches
  // the font, so it is cleared before the weight is set.
  other.setStyleName(QString());
  other.setWeight(QFont::Normal);  // 600 showed as the face's bold
  other.setPointSize(20);
  chooser.setCurrentFont(other);
  const QFont chosen = dialog.selectedFont();
  EXPECT_EQ(chosen.family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(chosen.pointSizeF(), 20.0);
  EXPECT_EQ(chosen.weight(), QFont::Normal);
  EXPECT_TRUE(chosen.styleName().isEmpty()) << "the font carries no style name of the dialog's";
}

// The Font command, OK without a change, on the real dialog: the stored record stays byte for byte
// and the open books keep their font.
TEST(FontCommand, OkWithoutAChangeChangesNothing) {
  LOGFONT serif = FontNamed("DejaVu Serif", -13, 400);
  // A field that SameFont does not look at; only the byte comparison below notices if the record
  // is rebuilt from the font.
  serif.lfPitchAndFamily = 0x12;
  LOGFONT mono = FontNamed("Nimbus Mono PS", -16, 400);
  // The name takes 14 characters and its terminator sits at index 14, so these 13 bytes from index
  // 16 on are not part of the name. They are lost if the record is written again from a QFont,
  // which is what the byte comparison is to catch.
  std::memcpy(mono.lfFaceName + 16, "after the end", 13);
  for (const LOGFONT& stored : {DefaultViewFont(), serif, mono, FontNamed("DejaVu Sans", 20, 700)}) {
    SCOPED_TRACE(stored.lfFaceName);
    FrameFixture fixture([](MainFrameDependencies& dependencies) {
      dependencies.dialogs = std::make_unique<QtCommonDialogs>();
    });
    CMainFrame& frame = fixture.frame();
    fixture.settings.writeBinary("Font", "ViewFont", Bytes(stored));
    fixture.settings.writeInt("Font", "ViewFontColor", 0x00336699);
    frame.viewSettings().load(fixture.settings, fixture.drives);
    OpenBooks books(frame);
    // Gives the first book the loaded font directly, so that the comparison after the command is
    // made against the stored font and not against whatever a new view starts with.
    books.frames[0]->view()->ApplyViewFont(frame.viewSettings().viewFont, frame.viewSettings().viewFontColor);
    const QFont before = books.frames[0]->view()->textFont();
    // Has to come before the trigger: the command runs the dialog modally and does not return
    // until something closes it.
    WhenModal<FontColorDialog>([](FontColorDialog& dialog) { dialog.accept(); });
    frame.commandAction(CommandId::Font)->trigger();
    EXPECT_EQ(fixture.settings.readBinary("Font", "ViewFont"), std::optional(Bytes(stored)));
    EXPECT_EQ(fixture.settings.readInt("Font", "ViewFontColor", -1), 0x00336699);
    EXPECT_TRUE(SameFont(frame.viewSettings().viewFont, FontOf(stored)));
    EXPECT_EQ(books.frames[0]->view()->textFont(), before);
    EXPECT_FALSE(books.frames[0]->view()->textFont().italic());
  }
}

TEST(QtCommonDialogs, TheRealDialogsGiveTheirChoiceOnOkAndNothingOnCancel) {
  QtCommonDialogs dialogs;
  const QFont start = FontOf(FontNamed("Courier", -16, 400));
  WhenModal<FontColorDialog>([](FontColorDialog& dialog) {
    dialog.setSelectedColour(QColor(0x11, 0x22, 0x33));
    dialog.accept();
  });
  const auto accepted = dialogs.chooseFont(nullptr, start, Qt::black);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->colour, QColor(0x11, 0x22, 0x33));
  EXPECT_TRUE(SameFont(accepted->font, start));

  WhenModal<FontColorDialog>([](FontColorDialog& dialog) { dialog.reject(); });
  // Cancel gives an empty optional, which the caller can tell apart from OK with nothing changed;
  // the latter returns the starting font and colour.
  EXPECT_FALSE(dialogs.chooseFont(nullptr, start, Qt::black).has_value());

  WhenModal<QColorDialog>([](QColorDialog& dialog) {
    dialog.setCurrentColor(QColor(0x10, 0x20, 0x30));
    dialog.accept();
  });
  EXPECT_EQ(dialogs.chooseColor(nullptr, Qt::white), std::optional<QColor>(QColor(0x10, 0x20, 0x30)));
  WhenModal<QColorDialog>([](QColorDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(dialogs.chooseColor(nullptr, Qt::white).has_value());
}

TEST(FontCommand, OkStoresTheFontAndColourAndAppliesThemToEveryOpenBook) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  OpenBooks books(frame);
  const LOGFONT chosen = FontNamed("Times New Roman", -20, 700);
  // Queues one answer for the scripted dialogs. With the queue empty they answer Cancel, which the
  // cancel test further down relies on.
  fixture.dialogs->fontAnswers.push_back(CommonDialogs::FontChoice{FontOf(chosen), Qt::red});
  frame.commandAction(CommandId::Font)->trigger();

  ASSERT_EQ(fixture.dialogs->fontCalls.size(), 1u);
  EXPECT_EQ(fixture.dialogs->fontCalls[0].font, FontOf(DefaultViewFont())) << "starts from the current font";
  EXPECT_EQ(fixture.dialogs->fontCalls[0].colour, QColor(Qt::black));
  EXPECT_EQ(fixture.dialogs->fontCalls[0].owner, &frame);
  // With the height that Ctrl+0 goes back to.
  EXPECT_EQ(fixture.settings.writeLog(),
            (std::vector<std::string>{"Font/ViewFont", "Font/ViewFontColor", "Font/ViewFontChosenHeight"}));
  // Stored with its sign, as the record has it: -20, not 20.
  EXPECT_EQ(fixture.settings.readInt("Font", "ViewFontChosenHeight", 0), chosen.lfHeight);
  // The choice arrives as a QFont, so the record is built anew from it. The pixel height has to
  // survive the way through points and back: at 96 dots per inch -20 becomes 15 points and then
  // -20 again.
  EXPECT_EQ(fixture.settings.readBinary("Font", "ViewFont"), std::optional(Bytes(chosen)));
  EXPECT_EQ(fixture.settings.readInt("Font", "ViewFontColor", -1), 0xFF);
  EXPECT_EQ(frame.viewSettings().viewFont, FontOf(chosen));
  for (CBookViewFrame* book : books.frames) {
    EXPECT_EQ(book->view()->textFont().family(), QStringLiteral("Times New Roman"));
    EXPECT_TRUE(book->view()->textFont().bold());
    EXPECT_EQ(book->view()->textColor(), QColor(Qt::red));
    EXPECT_EQ(book->view()->backgroundColor(), QColor(Qt::white)) << "the background stays";
  }
}

TEST(BackgroundCommand, OkStoresTheColourAndChangesOnlyTheBackgroundOfEveryOpenBook) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  OpenBooks books(frame);
  // One book's font serves as the reference for the three, since they are opened alike and none
  // has had a font of its own applied.
  const QFont fontBefore = books.frames[0]->view()->textFont();
  fixture.dialogs->colourAnswers.push_back(QColor(0xEE, 0xFF, 0xC0));
  frame.commandAction(CommandId::Background)->trigger();
  EXPECT_EQ(fixture.dialogs->colourCalls, std::vector<QColor>{Qt::white}) << "starts from the current colour";
  EXPECT_EQ(fixture.settings.writeLog(), std::vector<std::string>{"Font/ViewBkColor"});
  // The stored number has red in its lowest byte and blue in the third: red 0xEE, green 0xFF and
  // blue 0xC0 give 0x00C0FFEE. Read in the usual red-first order it would be another colour.
  EXPECT_EQ(fixture.settings.readInt("Font", "ViewBkColor", -1), 0x00C0FFEE);
  for (CBookViewFrame* book : books.frames) {
    EXPECT_EQ(book->view()->backgroundColor(), QColor(0xEE, 0xFF, 0xC0));
    EXPECT_EQ(book->view()->textFont(), fontBefore);
    EXPECT_EQ(book->view()->textColor(), QColor(Qt::black));
  }
}

TEST(SettingsCommands, CancelChangesNothingAndWritesNothing) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  OpenBooks books(frame);
  // A copy, not a reference: a reference would follow the live settings, and the comparisons below
  // would compare them with themselves.
  const ViewSettings before = frame.viewSettings();
  frame.commandAction(CommandId::Font)->trigger();        // the script answers Cancel
  frame.commandAction(CommandId::Background)->trigger();  // likewise
  WhenModal<CCDDriveDlg>([](CCDDriveDlg& dialog) {
    // Selects a row before cancelling, so that a selection alone must not reach cdDrive or the
    // settings.
    dialog.driveList()->setCurrentRow(0);
    dialog.reject();
  });
  frame.commandAction(CommandId::CdDrive)->trigger();
  EXPECT_EQ(fixture.dialogs->fontCalls.size(), 1u);
  EXPECT_EQ(fixture.dialogs->colourCalls.size(), 1u);
  EXPECT_TRUE(fixture.settings.writeLog().empty());
  EXPECT_EQ(frame.viewSettings().viewFont, before.viewFont);
  EXPECT_EQ(frame.viewSettings().viewFontColor, before.viewFontColor);
  EXPECT_EQ(frame.viewSettings().viewBkColor, before.viewBkColor);
  EXPECT_EQ(frame.viewSettings().cdDrive, before.cdDrive);
  EXPECT_EQ(books.frames[0]->view()->backgroundColor(), QColor(Qt::white));
}

TEST(FontCommand, WithNoBookOpenOnlyTheSettingsChange) {
  FrameFixture fixture;
  const LOGFONT chosen = FontNamed("Arial", -12, 400);
  fixture.dialogs->fontAnswers.push_back(CommonDialogs::FontChoice{FontOf(chosen), QColor(0x80, 0x80, 0x80)});
  // Calls the handler directly and opens no books first, so the loop over open books has nothing
  // to do while the settings still have to be stored.
  fixture.frame().onViewFont();
  EXPECT_EQ(fixture.frame().viewSettings().viewFont, FontOf(chosen));
  EXPECT_EQ(fixture.frame().viewSettings().viewFontColor, QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(fixture.settings.readBinary("Font", "ViewFont"), std::optional(Bytes(chosen)));
  EXPECT_EQ(fixture.settings.writeLog().size(), 3u);  // the font, its colour and its height
}

// ---- CD drive ------------------------------------------------------------------------------

DriveTable SampleDrives() {
  // Tests below count on these letters and their gaps. The listed rows are A 0, C 1, E 2, G 3 and
  // H 4; J and K have types the dialog leaves out. D and F are free, for the tests that pick a
  // folder with C: selected.
  DriveTable drives;
  drives.assign('A', "/media/floppy", DriveType::Removable);
  drives.assign('C', "/", DriveType::Fixed);
  drives.assign('E', "/media/cdrom0", DriveType::CdRom);
  drives.assign('G', "/srv/share", DriveType::Remote);
  drives.assign('H', "/dev/shm", DriveType::RamDisk);
  drives.assign('J', "/nowhere", DriveType::NoRootDir);
  drives.assign('K', "/unknown", DriveType::Unknown);
  return drives;
}

QStringList EntriesOf(const QListWidget& list) {
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) {
    entries << list.item(i)->text();
  }
  return entries;
}

TEST(CdDriveDialog, ListsEveryExistingDriveInLetterOrderWithItsFolder) {
  ScriptedCommonDialogs dialogs;
  CCDDriveDlg dialog(SampleDrives(), dialogs);
  dialog.setDriveLetter('E');
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose CD letter"));
  // Five of the seven assigned letters appear: J has no root folder and K is of unknown type.
  EXPECT_EQ(EntriesOf(*dialog.driveList()),
            (QStringList{"A: /media/floppy", "C: /", "E: /media/cdrom0", "G: /srv/share", "H: /dev/shm"}));
  const auto* prompt = dialog.findChild<QLabel*>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text(), QStringLiteral("Выберите букву вашего CD дисковода"));
}

TEST(CdDriveDialog, TheSelectionRules) {
  struct Case {
    const char* what;
    char current;
    int clickRow;  // -1: leave the list alone
    int shownRow;
    char result;
  };
  // The row shown and the letter returned can differ. D is not in the list, so row 0 is
  // highlighted, but an untouched dialog still returns D and does not silently switch to A.
  // Clicking that highlighted row does choose A, although the current row stays 0, so a change of
  // row cannot be the only sign of a choice.
  const std::vector<Case> cases = {
      {"current letter listed, untouched", 'E', -1, 2, 'E'},
      {"current letter not listed, untouched", 'D', -1, 0, 'D'},
      {"current letter a drive without root", 'J', -1, 0, 'J'},
      {"the user picks G", 'E', 3, 3, 'G'},
      {"the user picks the entry shown selected", 'D', 0, 0, 'A'},
  };
  for (const Case& c : cases) {
    ScriptedCommonDialogs dialogs;
    CCDDriveDlg dialog(SampleDrives(), dialogs);
    dialog.setDriveLetter(c.current);
    dialog.show();
    if (c.clickRow >= 0) {
      QListWidget* list = dialog.driveList();
      // Sends a real click, since setting row 0 as current when it already is would change
      // nothing. The item's rectangle is in viewport coordinates, so the viewport receives the
      // click, and the dialog has been shown by then so that the list is laid out.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(c.clickRow)).center());
    }
    EXPECT_EQ(dialog.driveList()->currentRow(), c.shownRow) << c.what;
    EXPECT_EQ(dialog.driveLetter(), c.result) << c.what;
  }
}

TEST(CdDriveDialog, TheFocusStartsOnOk) {
  ScriptedCommonDialogs dialogs;
  CCDDriveDlg dialog(SampleDrives(), dialogs);
  dialog.show();
  // Qt reports a focus widget only for the active window, so without this focusWidget() could be
  // null whatever the dialog had chosen.
  QApplication::setActiveWindow(&dialog);
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(QApplication::focusWidget(), ok);
}

TEST(CdDriveDialog, AFolderPickedForTheSelectedLetterIsShownAndChoosesThatLetter) {
  ScriptedCommonDialogs dialogs;
  // Answers are used in order: the first click on the folder button is cancelled, the second picks
  // a folder.
  dialogs.folderAnswers = {std::nullopt, std::string("/home/reader/Диск 2")};
  CCDDriveDlg dialog(SampleDrives(), dialogs);
  // D is not listed, so A: is the row shown. Cancelling the folder dialog leaves the result at D,
  // but picking a folder applies it to the selected row and makes A the chosen letter.
  dialog.setDriveLetter('D');
  dialog.show();
  dialog.folderButton()->click();  // cancelled
  EXPECT_TRUE(dialog.chosenFolders().empty());
  EXPECT_EQ(dialog.driveLetter(), 'D');
  dialog.folderButton()->click();
  EXPECT_EQ(dialogs.folderCalls, (std::vector<std::string>{"/media/floppy", "/media/floppy"}))
      << "starts in the selected letter's folder";
  EXPECT_EQ(dialog.chosenFolders(), (std::map<char, std::string>{{'A', "/home/reader/Диск 2"}}));
  EXPECT_EQ(dialog.driveList()->item(0)->text(), QStringLiteral("A: /home/reader/Диск 2"));
  EXPECT_EQ(dialog.driveLetter(), 'A');
}

TEST(CdDriveDialog, AFolderPickedWithTheRootFileSystemSelectedTakesTheFirstFreeLetter) {
  struct Case {
    const char* what;
    bool dTaken;
    char letter;
    int row;
  };
  // B: is unassigned as well, yet D is expected: the search starts after C. The rows follow from
  // letter order: with D added the list is A, C, D and so on, giving row 2; with D and E taken, F
  // comes after A, C, D and E, giving row 4.
  for (const Case& c : {Case{"D: is free", false, 'D', 2}, Case{"D: is taken, F: is the next free", true, 'F', 4}}) {
    DriveTable drives = SampleDrives();
    if (c.dTaken) {
      drives.assign('D', "/media/dvd", DriveType::CdRom);
    }
    ScriptedCommonDialogs dialogs;
    dialogs.folderAnswers = {std::string("/home/reader/Диск 1")};
    CCDDriveDlg dialog(drives, dialogs);
    dialog.setDriveLetter('C');  // a first start: nothing but the root file system to select
    dialog.show();
    ASSERT_EQ(dialog.driveList()->currentItem()->text(), QStringLiteral("C: /")) << c.what;
    dialog.folderButton()->click();
    // With the root selected, the folder dialog opens in the home folder and not in "/", unlike
    // the other letters, which open in their own folder.
    EXPECT_EQ(dialogs.folderCalls, (std::vector<std::string>{QDir::homePath().toStdString()})) << c.what;
    EXPECT_EQ(dialog.chosenFolders(), (std::map<char, std::string>{{c.letter, "/home/reader/Диск 1"}})) << c.what;
    EXPECT_EQ(dialog.driveList()->item(1)->text(), QStringLiteral("C: /")) << c.what << ": C: stays the root";
    EXPECT_EQ(dialog.driveList()->currentRow(), c.row) << c.what;
    EXPECT_EQ(dialog.driveList()->currentItem()->text(), QStringLiteral("%1: /home/reader/Диск 1").arg(QChar(c.letter)))
        << c.what;
    EXPECT_EQ(dialog.driveLetter(), c.letter) << c.what;
  }
}

TEST(CdDriveCommand, OkStoresTheLetterAndThePickedFolders) {
  struct Case {
    const char* what;
    std::function<void(CCDDriveDlg&)> act;
    int storedLetter;
    std::vector<std::string> writes;
  };
  // The current letter D is not listed, so the first case shows that OK writes it back and not the
  // highlighted A. Row 2 is E, whose code is 69; row 1 is C, whose picked folder moves to D. The
  // writes are compared in order: the folder comes before the letter.
  const std::vector<Case> cases = {
      {"OK untouched writes the current letter again", [](CCDDriveDlg&) {}, 'D', {"CD/CDdrive"}},
      {"choosing E stores 69", [](CCDDriveDlg& d) { d.driveList()->setCurrentRow(2); }, 69, {"CD/CDdrive"}},
      {"a picked folder goes to Drives",
       [](CCDDriveDlg& d) {
         // The row has to be set before the button is clicked, because the folder goes to the
         // letter selected at that moment.
         d.driveList()->setCurrentRow(2);
         d.folderButton()->click();
       },
       'E', {"Drives/E", "CD/CDdrive"}},
      {"a folder picked on C: goes to the free D:",
       [](CCDDriveDlg& d) {
         d.driveList()->setCurrentRow(1);
         d.folderButton()->click();
       },
       'D', {"Drives/D", "CD/CDdrive"}},
  };
  for (const Case& c : cases) {
    FrameFixture fixture;
    fixture.drives = SampleDrives();
    fixture.settings.writeInt("CD", "CDdrive", 'D');
    // Set beside the stored value because writing to the settings does not by itself change what
    // the frame holds in memory.
    fixture.frame().viewSettings().cdDrive = 'D';
    // Drops the setup's own write of CD/CDdrive, which would otherwise stand at the front of the
    // log compared below.
    fixture.settings.clearWriteLog();
    // Queued in every case but used only where the folder button is clicked; in the first two
    // cases it stays in the queue.
    fixture.dialogs->folderAnswers.push_back(std::string("/mnt/library"));
    WhenModal<CCDDriveDlg>([&c](CCDDriveDlg& dialog) {
      c.act(dialog);
      dialog.accept();
    });
    fixture.frame().commandAction(CommandId::CdDrive)->trigger();
    EXPECT_EQ(fixture.settings.writeLog(), c.writes) << c.what;
    EXPECT_EQ(fixture.settings.readInt("CD", "CDdrive", 0), c.storedLetter) << c.what;
    EXPECT_EQ(fixture.frame().viewSettings().cdDrive, c.storedLetter) << c.what;
    // More than one write marks the cases that picked a folder. The key under Drives is the stored
    // letter as a one-character string, 69 becoming "E", and C: must get no entry even when it was
    // the selected row.
    if (c.writes.size() > 1) {
      EXPECT_EQ(fixture.settings.readText("Drives", std::string(1, static_cast<char>(c.storedLetter)), ""),
                "/mnt/library")
          << c.what;
      EXPECT_FALSE(fixture.settings.contains("Drives", "C")) << c.what;
    }
  }
}

// ---- about ---------------------------------------------------------------------------------

TEST(AboutDialog, ShowsTheNameAndVersionAndClosesWithItsButtonOrEsc) {
  AboutDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("О программе"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("nameLabel"))->text(), QStringLiteral("ПАГОРИН"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("versionLabel"))->text(), QStringLiteral("v1.0"));
  auto* button = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Дави Сюда!"));
  EXPECT_TRUE(button->isDefault());

  WhenModal<AboutDialog>([](AboutDialog& d) { d.findChild<QPushButton*>(QStringLiteral("okButton"))->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  // Runs the same dialog object a second time, so Esc has to give Rejected although the run before
  // ended as Accepted.
  WhenModal<AboutDialog>([](AboutDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(AboutCommand, RunsTheAboutBoxOnTheMainWindowAndWritesNothing) {
  FrameFixture fixture;
  QWidget* parent = nullptr;
  // The parent is read while the dialog is running, since the command may have destroyed it by the
  // time it returns. Starting from null, the comparison also fails if the dialog never opened.
  WhenModal<AboutDialog>([&parent](AboutDialog& d) {
    parent = d.parentWidget();
    d.accept();
  });
  fixture.frame().commandAction(CommandId::About)->trigger();
  EXPECT_EQ(parent, &fixture.frame());
  EXPECT_TRUE(fixture.settings.writeLog().empty());
}

}  // namespace
