#pragma once

#include "platform/settings_store.h"

#include <QColor>
#include <QFont>

#include <array>
#include <cstdint>

class DriveTable;

// The vertical dots per inch of the primary screen, which stored font heights are measured in;
// 96 where there is no screen.
int ScreenDotsPerInch();

// The font and colours of every book view and the CD drive that books are read from. The font is
// stored as a 60-byte Windows LOGFONT record and the colours as 0x00BBGGRR integers; those forms
// stay here, the rest of the program sees a QFont and QColors.
struct ViewSettings {
  // 'A' stands for no choice: the first CD-ROM drive is taken then (and not stored).
  static constexpr std::int32_t kNoCdDrive = 'A';

  // Heights and point sizes convert at that resolution.
  explicit ViewSettings(int dotsPerInch = ScreenDotsPerInch());

  QFont viewFont;
  QColor viewFontColor = Qt::black;
  QColor viewBkColor = Qt::white;
  std::int32_t cdDrive = kNoCdDrive;
  // Paragraphs justified and hyphenated ("По ширине"), in every book view.
  bool justified = false;

  // From the sections "Font" and "CD", with the defaults for what is absent.
  void load(const SettingsStore& settings, const DriveTable& drives);
  // What the Font, Background and CD drive commands store, each as one change: "Font"/"ViewFont"
  // (the 60-byte record) with "Font"/"ViewFontColor", "Font"/"ViewBkColor", "CD"/"CDdrive"
  // (with what else the drive dialog chose). The font is written over the record it was read as,
  // so what it left as it was stays byte for byte.
  void saveFont(SettingsStore& settings);
  // As saveFont, for the font the reader chose in the font dialog: its height is the one the
  // text size goes back to, stored as "Font"/"ViewFontChosenHeight".
  void saveChosenFont(SettingsStore& settings);
  void saveBackground(SettingsStore& settings) const;
  // "Font"/"ViewJustified", 1 or 0.
  void saveJustified(SettingsStore& settings) const;
  void saveCdDrive(SettingsStore& settings) const;
  void saveCdDrive(SettingsStore& settings, SettingsBatch alongside) const;

  // The text-size steps count character heights in pixels, as the record does: the font's height
  // (the default's for a record without one); the font at another height, which keeps the sign of
  // the record's (a cell height stays a cell height); the font at the height last chosen in the
  // font dialog (the stored record's, when none was, and the default's for no record). Each says
  // whether the record changed.
  int viewFontHeight() const;
  bool setViewFontHeight(int pixels);
  // viewFont as setViewFontHeight would make it, without changing it.
  QFont viewFontAtHeight(int pixels) const;
  bool setChosenViewFontHeight();

 private:
  // The font record over the one read last, as a change of the font and its colour.
  SettingsBatch fontChanges();
  bool setStoredHeight(std::int32_t height);

  int m_dotsPerInch;
  // The record viewFont is written over: the one last read or written, with the height of a step.
  std::array<std::uint8_t, 60> m_storedFont;
  std::int32_t m_chosenHeight;  // as the record holds a height: negative for a character height
};

// The first drive from A to Z that is a CD-ROM drive; cdDrive stays as it is when there is none.
void DetectCdDrive(std::int32_t& cdDrive, const DriveTable& drives);
