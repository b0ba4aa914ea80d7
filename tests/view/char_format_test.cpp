// From the view LOGFONT to the character format and the font the text is drawn in.
#include "view/char_format.h"

#include <QFont>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the two steps from a LOGFONT to the drawn QFont: CharFormatFromLogFont turns height,
// weight, flags and face into a CharFormat, and FontFromCharFormat builds the font from that. The
// tests vary a few fields over DefaultViewFont and compare the intermediate format, the final font
// or both, so a failure shows which step went astray.
LOGFONT Font(std::int32_t height, std::int32_t weight) {
  LOGFONT font = DefaultViewFont();
  font.lfHeight = height;
  font.lfWeight = weight;
  return font;
}

struct TwipsCase {
  std::int32_t height;
  int dpi;
  std::int32_t twips;
};

// The sign flips and the height scales by 1440 / dpi: -13 at 96 gives 195. A height of 1 at 1000
// dpi is -1.44, which must give -1, where rounding down would give -2. The last case exceeds 32
// bits and must stop at 2147483647.
TEST(CharFormatFromLogFont, HeightInTwipsTruncatesTowardZero) {
  const TwipsCase cases[] = {
      {-13, 96, 195},  {16, 96, -240}, {-16, 96, 240}, {0, 96, 0},   {-13, 120, 156},
      {-11, 72, 220},  {7, 96, -105},  {-1, 96, 15},   {-1, 1000, 1}, {1, 1000, -1},
      {-13, 144, 130}, {-2147483647, 1, 2147483647},
  };
  for (const TwipsCase& c : cases) {
    EXPECT_EQ(CharFormatFromLogFont(Font(c.height, FW_NORMAL), 0, c.dpi).heightTwips, c.twips)
        << "lfHeight " << c.height << " at " << c.dpi << " dpi";
  }
}

// The match is exact, not a threshold: 701 and 900 are not bold.
TEST(CharFormatFromLogFont, BoldOnlyAtWeightSevenHundred) {
  const struct {
    std::int32_t weight;
    bool bold;
  } cases[] = {{0, false}, {400, false}, {600, false}, {699, false}, {700, true}, {701, false}, {800, false},
               {900, false}};
  for (const auto& c : cases) {
    const CharFormat format = CharFormatFromLogFont(Font(-13, c.weight), 0, 96);
    EXPECT_EQ((format.effects & CharFormat::kEffectBold) != 0, c.bold) << "weight " << c.weight;
    EXPECT_EQ(FontFromCharFormat(format).bold(), c.bold) << "weight " << c.weight;
  }
}

TEST(CharFormatFromLogFont, EffectsColourAndFaceComeFromTheLogFont) {
  LOGFONT font = Font(-13, FW_NORMAL);
  font.lfItalic = 1;
  font.lfUnderline = 0;
  // Any nonzero byte sets the flag, not just 1.
  font.lfStrikeOut = 255;
  font.lfCharSet = RUSSIAN_CHARSET;
  font.lfPitchAndFamily = 0x31;
  font.lfWidth = 99;  // plays no part
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  // The size of the literal includes its terminating zero.
  std::memcpy(font.lfFaceName, "DejaVu Sans Mono", sizeof "DejaVu Sans Mono");
  const CharFormat format = CharFormatFromLogFont(font, 0x00336699, 96);
  EXPECT_EQ(format.size, 60u);
  EXPECT_EQ(format.mask, 0xE800000Fu);
  EXPECT_EQ(format.effects, CharFormat::kEffectItalic | CharFormat::kEffectStrikeOut);
  EXPECT_EQ(format.offset, 0);
  EXPECT_EQ(format.textColor, 0x00336699u);
  EXPECT_EQ(format.charSet, RUSSIAN_CHARSET);
  EXPECT_EQ(format.pitchAndFamily, 0x31);
  EXPECT_EQ(format.faceName, "DejaVu Sans Mono");

  const QFont shown = FontFromCharFormat(format);
  EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_TRUE(shown.italic());
  EXPECT_FALSE(shown.underline());
  EXPECT_TRUE(shown.strikeOut());
  // QFont kerns by default, so the conversion has to turn it off.
  EXPECT_FALSE(shown.kerning());
}

// A point is 20 twips, so 195 gives 9.75 and the fraction must survive; the sign is dropped.
TEST(FontFromCharFormat, SizeInPointsIsTheMagnitudeOfTheTwips) {
  const struct {
    std::int32_t twips;
    double points;
  } cases[] = {{195, 9.75}, {-240, 12.0}, {240, 12.0}, {-200, 10.0}};
  for (const auto& c : cases) {
    CharFormat format = CharFormatFromLogFont(DefaultViewFont(), 0, 96);
    format.heightTwips = c.twips;
    EXPECT_DOUBLE_EQ(FontFromCharFormat(format).pointSizeF(), c.points) << c.twips << " twips";
  }
}

}  // namespace
