#include "ui_base/view_settings.h"

#include "platform/drive_table.h"
#include "platform/settings_store.h"

#include <algorithm>

namespace {

constexpr const char* kFontSection = "Font";
constexpr const char* kViewFontKey = "ViewFont";
constexpr const char* kViewFontColorKey = "ViewFontColor";
constexpr const char* kViewBkColorKey = "ViewBkColor";
constexpr const char* kCdSection = "CD";
constexpr const char* kCdDriveKey = "CDdrive";

}  // namespace

void ViewSettings::load(const SettingsStore& settings, const DriveTable& drives) {
  const ViewSettings defaults;
  viewFont = defaults.viewFont;
  if (const auto stored = settings.readBinary(kFontSection, kViewFontKey); stored && stored->size() == sizeof(LOGFONT)) {
    std::array<std::uint8_t, sizeof(LOGFONT)> bytes{};
    std::copy(stored->begin(), stored->end(), bytes.begin());
    viewFont = DeserializeLogFont(bytes);
  }
  viewFontColor = static_cast<COLORREF>(
      settings.readInt(kFontSection, kViewFontColorKey, static_cast<int>(defaults.viewFontColor)));
  viewBkColor =
      static_cast<COLORREF>(settings.readInt(kFontSection, kViewBkColorKey, static_cast<int>(defaults.viewBkColor)));
  cdDrive = settings.readInt(kCdSection, kCdDriveKey, defaults.cdDrive);
  if (cdDrive == kNoCdDrive) {
    DetectCdDrive(cdDrive, drives);
  }
}

void ViewSettings::saveFont(SettingsStore& settings) const {
  SettingsBatch changes;
  changes.setBinary(kFontSection, kViewFontKey, SerializeLogFont(viewFont));
  changes.setInt(kFontSection, kViewFontColorKey, static_cast<int>(viewFontColor));
  settings.write(changes);
}

void ViewSettings::saveBackground(SettingsStore& settings) const {
  settings.writeInt(kFontSection, kViewBkColorKey, static_cast<int>(viewBkColor));
}

void ViewSettings::saveCdDrive(SettingsStore& settings) const { saveCdDrive(settings, SettingsBatch()); }

void ViewSettings::saveCdDrive(SettingsStore& settings, SettingsBatch alongside) const {
  alongside.setInt(kCdSection, kCdDriveKey, cdDrive);
  settings.write(alongside);
}

void DetectCdDrive(std::int32_t& cdDrive, const DriveTable& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (drives.typeOfRoot(root) == DriveType::CdRom) {
      cdDrive = letter;
      return;
    }
  }
}
