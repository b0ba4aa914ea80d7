#include "app/about_dialog.h"
#include "app/cd_drive_dlg.h"
#include "app/font_color_dialog.h"
#include "app/log_font_conversion.h"
#include "app/qt_common_dialogs.h"
#include "frame_fixture.h"
#include "platform/codepage.h"
#include "modal_driver.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace {

LOGFONT FontNamed(const char* face, std::int32_t height, std::int32_t weight) {
  LOGFONT font = DefaultViewFont();
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
  font.lfHeight = height;
  font.lfWeight = weight;
  return font;
}

std::vector<std::uint8_t> Bytes(const LOGFONT& font) {
  const auto bytes = SerializeLogFont(font);
  return {bytes.begin(), bytes.end()};
}

// ---- font ----------------------------------------------------------------------------------

TEST(FontConversion, ALogFontGoesToTheDialogAndBackWithItsHeightWeightAndEffects) {
  struct Case {
    LOGFONT font;
    int dpi;
  };
  LOGFONT effects = FontNamed("Times New Roman", -21, 600);
  effects.lfItalic = 1;
  effects.lfUnderline = 1;
  effects.lfStrikeOut = 1;
  const std::vector<Case> cases = {
      {FontNamed("Courier", -16, 400), 96},
      {FontNamed("Courier", -16, 700), 120},
      {effects, 96},
      {FontNamed("Arial", -40, 300), 144},
  };
  for (const Case& c : cases) {
    const QFont shown = QFontFromLogFont(c.font, c.dpi);
    EXPECT_EQ(shown.family(), QString::fromLatin1(c.font.lfFaceName));
    EXPECT_EQ(static_cast<int>(shown.weight()), c.font.lfWeight) << "the dialog shows the stored weight";
    const LOGFONT back = LogFontFromQFont(shown, c.font, c.dpi);
    EXPECT_EQ(Bytes(back), Bytes(c.font)) << c.font.lfFaceName << " " << c.font.lfHeight << " at " << c.dpi;
  }
}

TEST(FontConversion, TheChosenFontFillsTheStoredLayout) {
  LOGFONT base = DefaultViewFont();
  base.lfCharSet = RUSSIAN_CHARSET;
  base.lfPitchAndFamily = 49;
  QFont chosen(QStringLiteral("Книжный шрифт с очень длинным названием"));
  chosen.setPointSize(12);
  chosen.setWeight(QFont::Bold);
  chosen.setItalic(true);
  const LOGFONT font = LogFontFromQFont(chosen, base, 96);
  EXPECT_EQ(font.lfHeight, -16) << "12 points at 96 dpi";
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(font.lfCharSet, RUSSIAN_CHARSET) << "kept from the current font";
  EXPECT_EQ(font.lfPitchAndFamily, 49);
  // The face in code page 1251, cut to 31 bytes and terminated.
  EXPECT_EQ(FaceName(font), Utf8ToAnsi("Книжный шрифт с очень длинным названием").substr(0, 31));
  EXPECT_EQ(font.lfFaceName[31], '\0');
}

TEST(FontConversion, ColourReferencesKeepRedGreenAndBlue) {
  for (COLORREF colour : {0x000000u, 0xFFFFFFu, 0x00336699u, 0x000000FFu, 0x00FF0000u}) {
    const QColor shown(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                       static_cast<int>(colour >> 16));
    EXPECT_EQ(ColorRefFromQColor(shown), colour);
  }
}

TEST(FontColorDialog, StartsFromTheCurrentFontAndColourAndGivesTheChoiceBack) {
  const QFont start = QFontFromLogFont(FontNamed("Courier", -16, 400), 96);
  FontColorDialog dialog(start, QColor(0x33, 0x66, 0x99));
  EXPECT_EQ(dialog.selectedFont().family(), start.family());
  EXPECT_EQ(dialog.selectedColour(), QColor(0x33, 0x66, 0x99));
  dialog.setSelectedColour(Qt::red);
  EXPECT_EQ(dialog.selectedColour(), QColor(Qt::red));
}

TEST(QtCommonDialogs, TheRealFontDialogGivesTheLogFontItWasStartedWithOnOkAndNothingOnCancel) {
  QtCommonDialogs dialogs;
  const LOGFONT start = FontNamed("Courier", -16, 400);
  WhenModal<FontColorDialog>([](FontColorDialog& dialog) { dialog.accept(); });
  const auto accepted = dialogs.chooseFont(nullptr, start, 0x00112233);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->colour, 0x00112233u);
  EXPECT_EQ(accepted->font.lfHeight, start.lfHeight);
  EXPECT_EQ(accepted->font.lfWeight, start.lfWeight);
  EXPECT_EQ(accepted->font.lfCharSet, start.lfCharSet);

  WhenModal<FontColorDialog>([](FontColorDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(dialogs.chooseFont(nullptr, start, 0).has_value());

  WhenModal<QColorDialog>([](QColorDialog& dialog) {
    dialog.setCurrentColor(QColor(0x10, 0x20, 0x30));
    dialog.accept();
  });
  EXPECT_EQ(dialogs.chooseColor(nullptr, 0xFFFFFF), std::optional<COLORREF>(0x00302010u));
  WhenModal<QColorDialog>([](QColorDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(dialogs.chooseColor(nullptr, 0xFFFFFF).has_value());
}

// Three open books with their entries, as opening them leaves them.
struct OpenBooks {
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

TEST(FontCommand, OkStoresTheFontAndColourAndAppliesThemToEveryOpenBook) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  OpenBooks books(frame);
  const LOGFONT chosen = FontNamed("Times New Roman", -20, 700);
  fixture.dialogs->fontAnswers.push_back(CommonDialogs::FontChoice{chosen, 0x000000FF});
  frame.commandAction(CommandId::Font)->trigger();

  ASSERT_EQ(fixture.dialogs->fontCalls.size(), 1u);
  EXPECT_EQ(Bytes(fixture.dialogs->fontCalls[0].font), Bytes(DefaultViewFont())) << "starts from the current font";
  EXPECT_EQ(fixture.dialogs->fontCalls[0].colour, 0u);
  EXPECT_EQ(fixture.dialogs->fontCalls[0].owner, &frame);
  EXPECT_EQ(fixture.settings.writeLog(), (std::vector<std::string>{"Font/ViewFont", "Font/ViewFontColor"}));
  EXPECT_EQ(fixture.settings.readBinary("Font", "ViewFont"), std::optional(Bytes(chosen)));
  EXPECT_EQ(fixture.settings.readInt("Font", "ViewFontColor", -1), 0xFF);
  EXPECT_EQ(Bytes(frame.viewSettings().viewFont), Bytes(chosen));
  for (CBookViewFrame* book : books.frames) {
    EXPECT_EQ(book->view()->charFormat().faceName, "Times New Roman");
    EXPECT_EQ(book->view()->charFormat().textColor, 0xFFu);
    EXPECT_EQ(book->view()->backgroundColor(), 0xFFFFFFu) << "the background stays";
  }
}

TEST(BackgroundCommand, OkStoresTheColourAndChangesOnlyTheBackgroundOfEveryOpenBook) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  OpenBooks books(frame);
  const std::string faceBefore = books.frames[0]->view()->charFormat().faceName;
  fixture.dialogs->colourAnswers.push_back(0x00C0FFEE);
  frame.commandAction(CommandId::Background)->trigger();
  EXPECT_EQ(fixture.dialogs->colourCalls, std::vector<COLORREF>{0xFFFFFF}) << "starts from the current colour";
  EXPECT_EQ(fixture.settings.writeLog(), std::vector<std::string>{"Font/ViewBkColor"});
  EXPECT_EQ(fixture.settings.readInt("Font", "ViewBkColor", -1), 0x00C0FFEE);
  for (CBookViewFrame* book : books.frames) {
    EXPECT_EQ(book->view()->backgroundColor(), 0x00C0FFEEu);
    EXPECT_EQ(book->view()->charFormat().faceName, faceBefore);
    EXPECT_EQ(book->view()->charFormat().textColor, 0u);
  }
}

TEST(SettingsCommands, CancelChangesNothingAndWritesNothing) {
  FrameFixture fixture;
  CMainFrame& frame = fixture.frame();
  OpenBooks books(frame);
  const ViewSettings before = frame.viewSettings();
  frame.commandAction(CommandId::Font)->trigger();        // the script answers Cancel
  frame.commandAction(CommandId::Background)->trigger();  // likewise
  WhenModal<CCDDriveDlg>([](CCDDriveDlg& dialog) {
    dialog.driveList()->setCurrentRow(0);
    dialog.reject();
  });
  frame.commandAction(CommandId::CdDrive)->trigger();
  EXPECT_EQ(fixture.dialogs->fontCalls.size(), 1u);
  EXPECT_EQ(fixture.dialogs->colourCalls.size(), 1u);
  EXPECT_TRUE(fixture.settings.writeLog().empty());
  EXPECT_EQ(Bytes(frame.viewSettings().viewFont), Bytes(before.viewFont));
  EXPECT_EQ(frame.viewSettings().viewBkColor, before.viewBkColor);
  EXPECT_EQ(frame.viewSettings().cdDrive, before.cdDrive);
  EXPECT_EQ(books.frames[0]->view()->backgroundColor(), 0xFFFFFFu);
}

TEST(FontCommand, WithNoBookOpenOnlyTheSettingsChange) {
  FrameFixture fixture;
  const LOGFONT chosen = FontNamed("Arial", -12, 400);
  fixture.dialogs->fontAnswers.push_back(CommonDialogs::FontChoice{chosen, 0x00808080});
  fixture.frame().onViewFont();
  EXPECT_EQ(Bytes(fixture.frame().viewSettings().viewFont), Bytes(chosen));
  EXPECT_EQ(fixture.frame().viewSettings().viewFontColor, 0x00808080u);
  EXPECT_EQ(fixture.settings.writeLog().size(), 2u);
}

// ---- CD drive ------------------------------------------------------------------------------

DriveTable SampleDrives() {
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
  dialog.m_driveLetter = 'E';
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose CD letter"));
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
    dialog.m_driveLetter = c.current;
    dialog.show();
    if (c.clickRow >= 0) {
      QListWidget* list = dialog.driveList();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(c.clickRow)).center());
    }
    EXPECT_EQ(dialog.driveList()->currentRow(), c.shownRow) << c.what;
    EXPECT_EQ(dialog.m_driveLetter, c.result) << c.what;
  }
}

TEST(CdDriveDialog, TheFocusStartsOnOk) {
  ScriptedCommonDialogs dialogs;
  CCDDriveDlg dialog(SampleDrives(), dialogs);
  dialog.show();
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
  dialogs.folderAnswers = {std::nullopt, std::string("/home/reader/Диск 2")};
  CCDDriveDlg dialog(SampleDrives(), dialogs);
  dialog.m_driveLetter = 'D';
  dialog.show();
  dialog.folderButton()->click();  // cancelled
  EXPECT_TRUE(dialog.chosenFolders().empty());
  EXPECT_EQ(dialog.m_driveLetter, 'D');
  dialog.folderButton()->click();
  EXPECT_EQ(dialogs.folderCalls, (std::vector<std::string>{"/media/floppy", "/media/floppy"}))
      << "starts in the selected letter's folder";
  EXPECT_EQ(dialog.chosenFolders(), (std::map<char, std::string>{{'A', "/home/reader/Диск 2"}}));
  EXPECT_EQ(dialog.driveList()->item(0)->text(), QStringLiteral("A: /home/reader/Диск 2"));
  EXPECT_EQ(dialog.m_driveLetter, 'A');
}

TEST(CdDriveCommand, OkStoresTheLetterAndThePickedFolders) {
  struct Case {
    const char* what;
    std::function<void(CCDDriveDlg&)> act;
    int storedLetter;
    std::vector<std::string> writes;
  };
  const std::vector<Case> cases = {
      {"OK untouched writes the current letter again", [](CCDDriveDlg&) {}, 'D', {"CD/CDdrive"}},
      {"choosing E stores 69", [](CCDDriveDlg& d) { d.driveList()->setCurrentRow(2); }, 69, {"CD/CDdrive"}},
      {"a picked folder goes to Drives",
       [](CCDDriveDlg& d) {
         d.driveList()->setCurrentRow(1);
         d.folderButton()->click();
       },
       'C', {"Drives/C", "CD/CDdrive"}},
  };
  for (const Case& c : cases) {
    FrameFixture fixture;
    fixture.drives = SampleDrives();
    fixture.settings.writeInt("CD", "CDdrive", 'D');
    fixture.frame().viewSettings().cdDrive = 'D';
    fixture.settings.clearWriteLog();
    fixture.dialogs->folderAnswers.push_back(std::string("/mnt/library"));
    WhenModal<CCDDriveDlg>([&c](CCDDriveDlg& dialog) {
      c.act(dialog);
      dialog.accept();
    });
    fixture.frame().commandAction(CommandId::CdDrive)->trigger();
    EXPECT_EQ(fixture.settings.writeLog(), c.writes) << c.what;
    EXPECT_EQ(fixture.settings.readInt("CD", "CDdrive", 0), c.storedLetter) << c.what;
    EXPECT_EQ(fixture.frame().viewSettings().cdDrive, c.storedLetter) << c.what;
    if (c.writes.size() > 1) {
      EXPECT_EQ(fixture.settings.readText("Drives", "C", ""), "/mnt/library") << c.what;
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
  WhenModal<AboutDialog>([](AboutDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(AboutCommand, RunsTheAboutBoxOnTheMainWindowAndWritesNothing) {
  FrameFixture fixture;
  QWidget* parent = nullptr;
  WhenModal<AboutDialog>([&parent](AboutDialog& d) {
    parent = d.parentWidget();
    d.accept();
  });
  fixture.frame().commandAction(CommandId::About)->trigger();
  EXPECT_EQ(parent, &fixture.frame());
  EXPECT_TRUE(fixture.settings.writeLog().empty());
}

}  // namespace
