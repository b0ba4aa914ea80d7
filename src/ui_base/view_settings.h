#pragma once

#include "ui_base/color_ref.h"
#include "ui_base/log_font.h"
#include "platform/settings_store.h"

#include <cstdint>

class DriveTable;

// The font and colours of every book view and the CD drive that books are read from.
struct ViewSettings {
  // 'A' stands for no choice: the first CD-ROM drive is taken then (and not stored).
  static constexpr std::int32_t kNoCdDrive = 'A';

  LOGFONT viewFont = DefaultViewFont();
  COLORREF viewFontColor = kBlack;
  COLORREF viewBkColor = kWhite;
  std::int32_t cdDrive = kNoCdDrive;

  // From the sections "Font" and "CD", with the defaults above for what is absent.
  void load(const SettingsStore& settings, const DriveTable& drives);
  // What the Font, Background and CD drive commands store, each as one change: "Font"/"ViewFont"
  // (the 60-byte record) with "Font"/"ViewFontColor", "Font"/"ViewBkColor", "CD"/"CDdrive"
  // (with what else the drive dialog chose).
  void saveFont(SettingsStore& settings) const;
  void saveBackground(SettingsStore& settings) const;
  void saveCdDrive(SettingsStore& settings) const;
  void saveCdDrive(SettingsStore& settings, SettingsBatch alongside) const;
};

// The first drive from A to Z that is a CD-ROM drive; cdDrive stays as it is when there is none.
void DetectCdDrive(std::int32_t& cdDrive, const DriveTable& drives);
