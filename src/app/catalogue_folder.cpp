#include "app/catalogue_folder.h"

#include "ui_base/view_settings.h"
#include "catalogue/book_table.h"
#include "platform/drive_table.h"
#include "platform/folder_entry.h"

#include <optional>
#include <string>
#include <system_error>

namespace {

bool HoldsCatalogue(const std::filesystem::path& folder) {
  std::error_code error;
  return !folder.empty() && std::filesystem::is_regular_file(CatalogueFileIn(folder), error);
}

}  // namespace

std::filesystem::path CatalogueFileIn(const std::filesystem::path& folder) {
  std::error_code error;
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
