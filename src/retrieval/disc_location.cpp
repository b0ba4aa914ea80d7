#include "retrieval/disc_location.h"

#include "discs/drive_files.h"
#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "platform/message_box.h"
#include "platform/regular_file.h"
#include "retrieval/genre_table.h"

#include <string_view>

namespace {

bool MarkerPresent(char drive, std::string_view markerName, const DriveTable& drives) {
  std::string markerPath{drive, ':', '\\'};
  markerPath += markerName;
  // Opening for reading, as the disc check always did, without waiting on a FIFO; a folder or a
  // device of that name is no marker.
  return IsReadableDriveFile(drives, markerPath);
}

// A name that stays one component inside its folder: no separator of either kind, no NUL, and
// neither "." nor "..".
bool IsPlainName(std::string_view name) {
  return name != "." && name != ".." && name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

BookArchiveLocation BuildLocation(char drive, std::string_view directory, std::string_view fileName,
                                  const DriveTable& drives) {
  BookArchiveLocation location;
  location.drivePath = std::string{drive, ':', '\\'} + "RUSSIAN\\" + std::string(directory) + "\\" +
                       std::string(fileName) + ".RAR";
  const std::string drivePathUtf8 = AnsiToUtf8(location.drivePath);
  location.displayPath = drives.describe(AnsiToShownUtf8(location.drivePath));
  if (!IsPlainName(directory) || !IsPlainName(fileName)) {
    return location;
  }
  const DriveFile file = ResolveDriveFile(drives, drivePathUtf8);
  if (file.inImage()) {
    // Read with the archive, on the operation's thread; a damaged image or archive is told then.
    location.image = file.image;
    location.imageEntry = file.entry;
  } else {
    location.filePath = file.folderPath;
  }
  return location;
}

// Another drive that holds the disc, in letter order; nothing when none does.
std::optional<char> DriveWithDisc(int disc, char chosen, const DriveTable& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter != chosen && drives.type(letter) == DriveType::CdRom && drives.folder(letter) &&
        ReadDiscNumber(letter, drives) == disc) {
      return letter;
    }
  }
  return std::nullopt;
}

bool AnyCdDrive(const DriveTable& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (drives.type(letter) == DriveType::CdRom && drives.folder(letter)) {
      return true;
    }
  }
  return false;
}

// The prompt, then where the drive's disc is looked for, or plainly that nothing is known where
// the reader could put it.
std::string DiscPrompt(int disc, char drive, const DriveTable& drives) {
  const std::string letter = std::string(1, drive) + ":";
  std::string prompt = "Вставьте диск номер " + std::to_string(disc) + " в драйв " + letter;
  if (const std::optional<std::string> folder = drives.folder(drive)) {
    return prompt + " (" + *folder + ")";
  }
  if (!AnyCdDrive(drives)) {
    return prompt + " (компакт-дисковод не найден и папка диска не выбрана: выберите её в меню «Настройки», "
                    "«Компакт диск», кнопкой «Папка...»)";
  }
  return prompt + " (у драйва " + letter + " нет папки: выберите дисковод в меню «Настройки», «Компакт диск»)";
}

}  // namespace

std::shared_ptr<CopySource> ArchiveSource(const BookArchiveLocation& archive) {
  if (archive.image) {
    return ImageFileSource(archive.image, archive.imageEntry);
  }
  return archive.filePath ? FileCopySource(*archive.filePath) : nullptr;
}

int ReadDiscNumber(char drive, const DriveTable& drives) {
  int disc = 0;
  if (MarkerPresent(drive, "library.#01", drives)) {
    disc = 1;
  }
  if (MarkerPresent(drive, "library.#02", drives)) {
    disc = 2;
  }
  return disc;
}

bool DiscAtHand(int disc, char drive, const DriveTable& drives) {
  return disc == 0 || ReadDiscNumber(drive, drives) == disc || DriveWithDisc(disc, drive, drives).has_value();
}

std::optional<BookArchiveLocation> LocateBookArchive(const BookRecord& book, char drive,
                                                     const DriveTable& drives, MessageBoxSeam& messages) {
  const std::optional<std::string_view> directory = FindGenreDirectory(book.genre());
  if (!directory) {
    messages.show("Illegal Type: " + AnsiToShownUtf8(book.genre()), "Base Error", MessageButtons::Ok,
                  MessageOwner::Window);
    return std::nullopt;
  }
  while (book.disc != 0 && ReadDiscNumber(drive, drives) != book.disc) {
    if (const std::optional<char> other = DriveWithDisc(book.disc, drive, drives)) {
      return BuildLocation(*other, *directory, book.fileName(), drives);
    }
    if (messages.show(DiscPrompt(book.disc, drive, drives), "Смените Диск", MessageButtons::OkCancel,
                      MessageOwner::Window) != MessageAnswer::Ok) {
      return std::nullopt;
    }
  }
  return BuildLocation(drive, *directory, book.fileName(), drives);
}
