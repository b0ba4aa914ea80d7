// The font the text is drawn in, from the font the view is given.
#include "view/book_view.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// One view takes the weights in turn, so 701 after 700 also shows that bold is switched off again.
// QFontInfo is asked as well, because it describes the font Qt really uses, while a QFont is a
// request.
TEST(BookViewFont, BoldOnlyAtTheWeightSevenHundred) {
  CBookView view;
  for (const auto& [weight, bold] : {std::pair{1, false}, {400, false}, {600, false}, {699, false}, {700, true},
                                     {701, false}, {800, false}, {1000, false}}) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setWeight(static_cast<QFont::Weight>(weight));
    view.ApplyViewFont(font, Qt::black);
    EXPECT_EQ(view.textFont().bold(), bold) << "weight " << weight;
    EXPECT_EQ(QFontInfo(view.textFont()).bold(), bold) << "weight " << weight;
  }
}

TEST(BookViewFont, TheTextFontKeepsTheFontsFaceSizeAndEffectsWithoutKerningOrShaping) {
  CBookView view;
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setPointSizeF(13.5);
  font.setItalic(true);
  font.setStrikeOut(true);
  font.setStyleName(QStringLiteral("Bold"));  // a dialog's name for a style plays no part
  view.ApplyViewFont(font, QColor(0x12, 0x34, 0x56));
  const QFont& shown = view.textFont();
  EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(shown.pointSizeF(), 13.5);
  EXPECT_TRUE(shown.italic());
  EXPECT_TRUE(shown.strikeOut());
  EXPECT_FALSE(shown.underline());
  // The weight was left at normal. Had the style name been passed on, it could have picked the
  // bold face in spite of that weight, which the resolved font would show.
  EXPECT_FALSE(QFontInfo(shown).bold());
  EXPECT_FALSE(shown.kerning());
  EXPECT_TRUE(shown.styleStrategy() & QFont::PreferNoShaping);
  EXPECT_EQ(view.textColor(), QColor(0x12, 0x34, 0x56));
}

}  // namespace
