/*
 * Finds the catalogue file in a folder, on a disc or inside a disc image. CatalogueFileIn settles
 * the name within a folder, and the other functions build on it. CatalogueFileOnDisc adds images,
 * and StartingCatalogue tries the working folder before the drives. A path comes back even when
 * nothing was found, so the caller learns of a missing catalogue only by opening it.
 */
#include "app/catalogue_folder.h"

#include "ui_base/view_settings.h"
#include "catalogue/book_table.h"
#include "discs/disc_image.h"
#include "discs/drive_files.h"
#include "platform/drive_table.h"
#include "platform/folder_entry.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace {

bool HoldsCatalogue(const std::filesystem::path& folder) {
  std::error_code error;
  // An empty folder must fail here, because CatalogueFileIn would take it as the working folder.
  return !folder.empty() && std::filesystem::is_regular_file(CatalogueFileIn(folder), error);
}

}  // namespace

std::filesystem::path CatalogueFileIn(const std::filesystem::path& folder) {
  std::error_code error;
  // The exact name is tried first, so it wins over a spelling in another case and spares the
  // directory search.
  if (std::filesystem::exists(folder / BookTable::kCatalogueFileName, error)) {
    return folder / BookTable::kCatalogueFileName;
  }
  const std::optional<std::string> name =
      FindEntryIgnoringCase(folder.empty() ? std::string(".") : folder.string(), BookTable::kCatalogueFileName);
  return folder / (name ? *name : std::string(BookTable::kCatalogueFileName));
}

std::filesystem::path ChooseCatalogueFolder(const SettingsStore& settings, const DriveTable& drives,
                                            const std::filesystem::path& dataFolder,
                                            const std::filesystem::path& homeFolder) {
  ViewSettings viewSettings;
  viewSettings.load(settings, drives);
  if (const auto disc = drives.folder(static_cast<char>(viewSettings.cdDrive)); disc && HoldsCatalogue(*disc)) {
    return *disc;
  }
  if (HoldsCatalogue(dataFolder)) {
    return dataFolder;
  }
  return homeFolder;
}

CatalogueFile CatalogueFileOnDisc(const std::filesystem::path& folderOrImage) {
  std::error_code error;
  // Only a regular file is taken for an image; an empty path, a folder or a missing file is
  // treated as a folder.
  if (folderOrImage.empty() || !std::filesystem::is_regular_file(folderOrImage, error)) {
    return {CatalogueFileIn(folderOrImage), nullptr};
  }
  std::string reason;
  if (const std::shared_ptr<const DiscImage> image = DiscImage::open(folderOrImage.string(), reason)) {
    const std::optional<IsoVolume::Index> entry = image->volume().child(IsoVolume::kRoot, BookTable::kCatalogueFileName);
    if (entry && !image->volume().entry(*entry).directory) {
      // Read where it lies when it can be: a copy would cost as much again as the load.
      if (const std::optional<IsoVolume::FileRange> range = image->volume().fileRange(*entry)) {
        // The window's length, zero or more, is what makes inImage() true here, as there is no
        // copy.
        return {image->volume().sectors().dataPath(), nullptr,
                FileWindow{static_cast<std::int64_t>(range->offset), static_cast<std::int64_t>(range->length)}};
      }
      // The catalogue is read whole in any case, however large it is.
      if (std::shared_ptr<const SealedCopy> copy =
              SealedCopy::of(ImageFileSource(image, *entry), reason, std::numeric_limits<std::uint64_t>::max())) {
        // The path is taken before the move below, which leaves copy null.
        std::filesystem::path path = copy->path();
        return {std::move(path), std::move(copy)};
      }
    }
  }
  return {folderOrImage / BookTable::kCatalogueFileName, nullptr};
}

CatalogueFile StartingCatalogue(const DriveTable& drives, char chosenDrive) {
  CatalogueFile working{CatalogueFileIn({}), nullptr};
  std::error_code error;
  if (std::filesystem::exists(working.path, error)) {
    return working;
  }
  // The chosen drive goes first whatever its type, then the other CD drives by letter: with E
  // chosen and D, E and F as CD drives, the order is E, D, F.
  std::string letters(1, chosenDrive);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter != chosenDrive && drives.type(letter) == DriveType::CdRom) {
      letters.push_back(letter);
    }
  }
  for (const char letter : letters) {
    if (const std::optional<std::string> image = DriveImagePath(drives, letter)) {
      CatalogueFile file = CatalogueFileOnDisc(*image);
      // An image without a catalogue also gives a path, so only inImage() tells whether to go on
      // to the next letter.
      if (file.inImage()) {
        return file;
      }
    }
  }
  return working;
}
