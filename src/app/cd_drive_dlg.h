#pragma once

#include "platform/drive_table.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <string>

class CommonDialogs;
class QListWidget;
class QPushButton;

// "Choose CD letter": the existing drives in letter order, each as its letter, a colon and its
// folder. The current letter's entry starts selected (the first entry when it is not listed), but
// only a selection the user makes changes the letter. "Папка..." maps the selected letter to a
// folder the user picks, which is how a disc mounted anywhere becomes a drive letter here; with a
// fixed drive selected (C:, the root file system) it maps the first free letter from D: instead
// and selects that. "Образ диска..." maps a disc image file in the same way.
class CCDDriveDlg : public QDialog {
  Q_OBJECT

 public:
  CCDDriveDlg(DriveTable drives, CommonDialogs& dialogs, QWidget* parent = nullptr);
  ~CCDDriveDlg() override;

  // Set by the caller before the dialog runs and read after it.
  std::int32_t driveLetter() const { return m_driveLetter; }
  void setDriveLetter(std::int32_t letter) { m_driveLetter = letter; }

  // The folders picked with "Папка...", by letter; the caller stores them after OK.
  const std::map<char, std::string>& chosenFolders() const { return m_chosenFolders; }

  QListWidget* driveList() const { return m_list; }
  QPushButton* folderButton() const { return m_folderButton; }
  QPushButton* imageButton() const { return m_imageButton; }

  // Fills the list and selects the current letter's entry; runs when the dialog first shows.
  void OnInitDialog();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onSelChange();
  void onChooseFolder();
  void onChooseImage();
  // Maps the selected letter (or a free one for a fixed drive) to what `choose` gives, which is
  // started in the folder of the letter's folder or image.
  void mapSelectedLetter(const std::function<std::optional<std::string>(const std::string&)>& choose);
  // The first letter from D: (then A: and B:) that no drive takes, or NUL.
  char freeLetter() const;
  static QString entryText(char letter, const std::string& folder);

  DriveTable m_drives;
  std::int32_t m_driveLetter = 'A';
  CommonDialogs& m_dialogs;
  std::map<char, std::string> m_chosenFolders;
  QListWidget* m_list;
  QPushButton* m_folderButton;
  QPushButton* m_imageButton;
  QPushButton* m_okButton;
  bool m_initialised = false;
  bool m_filling = false;
};
