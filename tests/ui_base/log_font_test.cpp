// The stored font record and the font it stands for, both ways.
#include "ui_base/log_font.h"
#include "platform/codepage.h"

#include <QFont>

#include "support/stored_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The height times 1440 over the dpi gives twips, cut to a whole number, and 20 twips make a
// point. So -13 at 96 dpi is 195 twips or 9.75 points. The sign plays no part here: 16 and -16
// both give 12 points.
TEST(FontFromLogFont, PointsAreTheHeightInTwipsTruncatedTowardZeroOverTwenty) {
  const struct {
    std::int32_t height;
    int dpi;
    double points;
  } cases[] = {
      {-13, 96, 9.75}, {16, 96, 12.0},  {-16, 96, 12.0}, {-13, 120, 7.8}, {-11, 72, 11.0},
      {7, 96, 5.25},   {-13, 144, 6.5}, {-17, 110, 11.1},  // 222.5 twips make 222
      {-1, 96, 1.0},  {-1, 1000, 1.0},                      // held to 1 point
      {-2147483647, 1, 1000.0},                              // and to 1000
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(FontFromLogFont(FontNamed("Courier", c.height, FW_NORMAL), c.dpi).pointSizeF(), c.points)
        << "lfHeight " << c.height << " at " << c.dpi << " dpi";
  }
  EXPECT_EQ(FontFromLogFont(FontNamed("Courier", 0, FW_NORMAL), 96).pointSizeF(),
            QFont(QStringLiteral("Courier")).pointSizeF())
      << "no height keeps Qt's default size for a face";
}

TEST(FontFromLogFont, WeightAsStoredEffectsAndFace) {
  // A weight of zero or below counts as 400 and one above 1000 is held to 1000; those between pass
  // unchanged.
  for (const auto& [stored, weight] : {std::pair{0, 400}, {-5, 400}, {300, 300}, {600, 600}, {700, 700}, {2000, 1000}}) {
    EXPECT_EQ(static_cast<int>(FontFromLogFont(FontNamed("Courier", -13, stored), 96).weight()), weight) << stored;
  }
  LOGFONT font = FontNamed("DejaVu Sans Mono", -13, FW_NORMAL);
  font.lfItalic = 1;
  font.lfUnderline = 0;
  // Any byte but 0 switches an effect on, so 255 must do the same as 1.
  font.lfStrikeOut = 255;
  font.lfPitchAndFamily = 0x31;
  font.lfWidth = 99;  // plays no part
  const QFont shown = FontFromLogFont(font, 96);
  EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_TRUE(shown.italic());
  EXPECT_FALSE(shown.underline());
  EXPECT_TRUE(shown.strikeOut());
  EXPECT_EQ(shown.styleHint(), QFont::Monospace);
  // Six bytes are the five letters and the terminator. The rest of the longer name still lies
  // behind them and must not show up in the family.
  std::memcpy(font.lfFaceName, "\xCA\xED\xE8\xE3\xE0", 6);  // "Книга" in code page 1251
  EXPECT_EQ(FontFromLogFont(font, 96).family(), QStringLiteral("Книга"));
}

// Showing a font loses detail: twips are cut, a weight of 2000 shows as 1000, and an effect byte
// of 7 is merely on. The record comes back whole only if each field that the font does not change
// is kept from the stored record, not worked out anew.
TEST(LogFontWithFont, TheFontARecordGivesWritesTheRecordBackByteForByte) {
  LOGFONT effects = FontNamed("Times New Roman", -21, 600);
  effects.lfItalic = 1;
  effects.lfUnderline = 7;  // any byte but 0 is on
  effects.lfStrikeOut = 1;
  LOGFONT junk = FontNamed("Courier", 16, 0);
  // "Courier" and its terminator take bytes 0 to 7, so this fills bytes that no reader of the name
  // sees but that must survive.
  std::memcpy(junk.lfFaceName + 8, "left over", 9);  // after the terminator
  junk.lfQuality = 3;
  junk.lfEscapement = 900;
  LOGFONT cyrillic = FontNamed("\xCA\xED\xE8\xE3\xE0", -9, 2000);
  const struct {
    LOGFONT font;
    int dpi;
  } cases[] = {
      {DefaultViewFont(), 96}, {FontNamed("Courier", -16, 700), 120}, {effects, 96},
      {FontNamed("Arial", -40, 300), 144}, {junk, 96}, {cyrillic, 110}, {FontNamed("Courier", 0, 400), 96},
  };
  for (const auto& c : cases) {
    const QFont shown = FontFromLogFont(c.font, c.dpi);
    EXPECT_EQ(Bytes(LogFontWithFont(c.font, shown, c.dpi)), Bytes(c.font)) << c.font.lfHeight << " at " << c.dpi;
  }
}

// Only what differs from the stored record's own font is written. Each expectation below is either
// a field kept as it was, even with an odd value, or one written in the dialog's form.
TEST(LogFontWithFont, WhatTheFontChangesIsWrittenAsTheFontDialogWritesIt) {
  LOGFONT stored = DefaultViewFont();
  stored.lfPitchAndFamily = 49;
  // An odd value for "on": a 9 that is still there afterwards shows that the byte was kept and not
  // written again as 1.
  stored.lfItalic = 9;
  QFont chosen(QStringLiteral("Книжный шрифт с очень длинным названием"));
  chosen.setPointSize(12);
  chosen.setWeight(QFont::Bold);
  chosen.setItalic(true);
  const LOGFONT font = LogFontWithFont(stored, chosen, 96);
  EXPECT_EQ(font.lfHeight, 16) << "12 points at 96 dpi, as stored: unchanged";
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 9) << "italic already";
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(font.lfCharSet, RUSSIAN_CHARSET) << "kept from the stored font";
  EXPECT_EQ(font.lfOutPrecision, OUT_TT_PRECIS);
  EXPECT_EQ(font.lfPitchAndFamily, 49);
  // The face in code page 1251, cut to 31 bytes and terminated.
  EXPECT_EQ(FaceName(font), Utf8ToAnsi("Книжный шрифт с очень длинным названием").substr(0, 31));
  // The name has 39 letters and blanks, one byte each in code page 1251, so it must be cut to
  // leave the last of the 32 bytes for the terminator.
  EXPECT_EQ(font.lfFaceName[31], '\0');

  const struct {
    double points;
    int dpi;
    std::int32_t height;
  } sizes[] = {{14, 96, -19}, {9.75, 96, -13}, {10, 120, -17}, {13, 72, -13}};
  // A changed size is stored as a negative height, points times dpi over 72, rounded: 14 points at
  // 96 dpi are 18.67, stored as -19, and 10 at 120 are 16.67, stored as -17.
  for (const auto& c : sizes) {
    // Starting from the stored record's own font leaves the size as the one difference, so any
    // other changed byte would show.
    QFont larger = FontFromLogFont(stored, c.dpi);
    larger.setPointSizeF(c.points);
    LOGFONT expected = stored;
    expected.lfHeight = c.height;  // a character height, and nothing else changes
    EXPECT_EQ(Bytes(LogFontWithFont(stored, larger, c.dpi)), Bytes(expected)) << c.points << " at " << c.dpi;
  }
  QFont upright = FontFromLogFont(stored, 96);
  upright.setItalic(false);
  upright.setUnderline(true);
  // Effects that flip are written as plain 0 or 1: the stored 9 becomes 0, and the underline goes
  // from 0 to 1.
  const LOGFONT effects = LogFontWithFont(stored, upright, 96);
  EXPECT_EQ(effects.lfItalic, 0);
  EXPECT_EQ(effects.lfUnderline, 1);
}

TEST(LogFont, DefaultIsSixteenUnitCourierInTheRussianCharacterSet) {
  const LOGFONT font = DefaultViewFont();
  LOGFONT expected{};
  // Plain numbers instead of the named constants, so that a changed constant fails here. Comparing
  // all the bytes also checks the fields that are not set.
  expected.lfHeight = 16;
  expected.lfWeight = 400;
  expected.lfCharSet = 204;
  expected.lfOutPrecision = 4;
  std::memcpy(expected.lfFaceName, "Courier", 8);
  EXPECT_EQ(Bytes(font), Bytes(expected));
}

}  // namespace
