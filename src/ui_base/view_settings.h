#pragma once

#include "ui_base/color_ref.h"
#include "ui_base/log_font.h"

#include <cstdint>

class DriveTable;
class SettingsStore;

// The font and colours of every book view and the CD drive that books are read from.
struct ViewSettings {
  LOGFONT viewFont = DefaultViewFont();
  COLORREF viewFontColor = kBlack;
  COLORREF viewBkColor = kWhite;
  std::int32_t cdDrive = 'A';

  // From the sections "Font" and "CD"; a drive of 'A' means none was chosen, so the first CD-ROM
  // drive is taken (and not stored).
  void load(const SettingsStore& settings, const DriveTable& drives);
};

// The first drive from A to Z that is a CD-ROM drive; cdDrive stays as it is when there is none.
void DetectCdDrive(std::int32_t& cdDrive, const DriveTable& drives);
