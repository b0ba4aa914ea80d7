#include "app/cd_drive_dlg.h"

#include "app/common_dialogs.h"
#include "app/dialog_units.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <string_view>

CCDDriveDlg::CCDDriveDlg(DriveTable drives, CommonDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      m_drives(std::move(drives)),
      m_dialogs(dialogs),
      m_list(new QListWidget(this)),
      m_folderButton(new QPushButton(QStringLiteral("Папка..."), this)),
      m_imageButton(new QPushButton(QStringLiteral("Образ диска..."), this)),
      m_okButton(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QStringLiteral("Choose CD letter"));
  // Wider than a list of bare letters, so that the folders show beside them.
  const DialogUnits units(fontMetrics());
  setFixedSize(units.size(230, 162));
  QPushButton* ok = m_okButton;
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  units.place(*ok, 7, 141, 35, 14);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  units.place(*cancel, 47, 141, 31, 14);
  m_list->setObjectName(QStringLiteral("driveList"));
  m_list->setSortingEnabled(true);
  units.place(*m_list, 62, 18, 161, 119);
  units.place(*m_folderButton, 178, 141, 45, 14);
  units.place(*m_imageButton, 112, 141, 62, 14);
  auto* prompt = new QLabel(QStringLiteral("Выберите букву вашего CD дисковода"), this);
  prompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  prompt->setWordWrap(true);
  units.place(*prompt, 13, 49, 42, 46);
  setTabOrder(ok, cancel);
  setTabOrder(cancel, m_list);
  setTabOrder(m_list, m_imageButton);
  setTabOrder(m_imageButton, m_folderButton);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemSelectionChanged, this, &CCDDriveDlg::onSelChange);
  // A click on the entry that is already selected is a choice too.
  connect(m_list, &QListWidget::itemClicked, this, &CCDDriveDlg::onSelChange);
  connect(m_folderButton, &QPushButton::clicked, this, &CCDDriveDlg::onChooseFolder);
  connect(m_imageButton, &QPushButton::clicked, this, &CCDDriveDlg::onChooseImage);
}

CCDDriveDlg::~CCDDriveDlg() = default;

QString CCDDriveDlg::entryText(char letter, const std::string& folder) {
  return QStringLiteral("%1: %2").arg(QChar(letter), QString::fromStdString(folder));
}

void CCDDriveDlg::showEvent(QShowEvent* event) {
  if (!m_initialised) {
    OnInitDialog();
  }
  QDialog::showEvent(event);
  // The tab order starts at OK, which therefore has the focus when the dialog opens.
  m_okButton->setFocus(Qt::TabFocusReason);
}

void CCDDriveDlg::OnInitDialog() {
  m_initialised = true;
  m_filling = true;
  m_list->clear();
  int selection = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (static_cast<int>(m_drives.typeOfRoot(root)) > static_cast<int>(DriveType::NoRootDir)) {
      m_list->addItem(entryText(letter, m_drives.folder(letter).value_or(std::string())));
      if (letter == m_driveLetter) {
        selection = m_list->count() - 1;
      }
    }
  }
  m_list->setCurrentRow(selection);
  m_folderButton->setEnabled(m_list->count() > 0);
  m_imageButton->setEnabled(m_list->count() > 0);
  m_filling = false;
}

void CCDDriveDlg::onSelChange() {
  if (m_filling) {
    return;
  }
  const QListWidgetItem* item = m_list->currentItem();
  if (item != nullptr && !item->text().isEmpty()) {
    m_driveLetter = item->text().at(0).toLatin1();
  }
}

char CCDDriveDlg::freeLetter() const {
  for (const char letter : std::string_view("DEFGHIJKLMNOPQRSTUVWXYZAB")) {
    if (static_cast<int>(m_drives.type(letter)) <= static_cast<int>(DriveType::NoRootDir)) {
      return letter;
    }
  }
  return '\0';
}

void CCDDriveDlg::onChooseFolder() {
  mapSelectedLetter([this](const std::string& start) { return m_dialogs.chooseFolder(this, start); });
}

void CCDDriveDlg::onChooseImage() {
  mapSelectedLetter([this](const std::string& start) { return m_dialogs.chooseDiscImage(this, start); });
}

void CCDDriveDlg::mapSelectedLetter(const std::function<std::optional<std::string>(const std::string&)>& choose) {
  QListWidgetItem* item = m_list->currentItem();
  if (item == nullptr || item->text().isEmpty()) {
    return;
  }
  char letter = item->text().at(0).toLatin1();
  // The system's own disc (C: is the root file system) is never re-pointed: the folder takes a
  // letter of its own.
  if (m_drives.type(letter) == DriveType::Fixed) {
    if (const char free = freeLetter(); free != '\0') {
      letter = free;
      item = nullptr;
    }
  }
  std::string start = m_drives.folder(letter).value_or(QDir::homePath().toStdString());
  if (const QFileInfo current(QString::fromStdString(start)); current.isFile()) {
    start = current.absolutePath().toStdString();  // the letter stands for an image
  }
  const std::optional<std::string> folder = choose(start);
  if (!folder) {
    return;
  }
  // An image's path is stored as a folder's is: the drive table tells an image by its being a file.
  m_chosenFolders[letter] = *folder;
  m_drives.assign(letter, *folder, DriveType::CdRom);
  m_filling = true;
  if (item != nullptr) {
    item->setText(entryText(letter, *folder));
  } else {
    item = new QListWidgetItem(entryText(letter, *folder));
    m_list->addItem(item);  // sorted into letter order
    m_list->setCurrentItem(item);
  }
  m_filling = false;
  // Pointing a letter at a folder is choosing that letter.
  m_driveLetter = letter;
}
