#include "ui_base/view_settings.h"

#include "platform/drive_table.h"
#include "platform/settings_store.h"

#include <algorithm>

void ViewSettings::load(const SettingsStore& settings, const DriveTable& drives) {
  viewFont = DefaultViewFont();
  if (const auto stored = settings.readBinary("Font", "ViewFont"); stored && stored->size() == sizeof(LOGFONT)) {
    std::array<std::uint8_t, sizeof(LOGFONT)> bytes{};
    std::copy(stored->begin(), stored->end(), bytes.begin());
    viewFont = DeserializeLogFont(bytes);
  }
  viewFontColor = static_cast<COLORREF>(settings.readInt("Font", "ViewFontColor", static_cast<int>(kBlack)));
  viewBkColor = static_cast<COLORREF>(settings.readInt("Font", "ViewBkColor", static_cast<int>(kWhite)));
  cdDrive = settings.readInt("CD", "CDdrive", 'A');
  if (cdDrive == 'A') {
    DetectCdDrive(cdDrive, drives);
  }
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
