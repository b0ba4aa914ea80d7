/*
 * Checks the two sort arrows, first as loaded bitmaps compared pixel by pixel with drawn patterns,
 * then as they appear in a real header. The drawing tests click a column, grab the header as an
 * image and search the item's rectangle for the arrow. The rest look at the header's format bits
 * and at the width it proposes for a column.
 */
#include "lists/sort_bitmaps.h"
#include "lists/sort_header_ctrl.h"
#include "platform/settings_store.h"
#include "table_list.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionHeader>

#include <array>

namespace {

using Rows = std::array<const char*, 9>;

// L light grey 192, D dark grey 128, W white 255.
const Rows kUp = {"LLLLDLLLL", "LLLLDLLLL", "LLLDLWLLL", "LLLDLWLLL", "LLDLLLWLL",
                  "LLDLLLWLL", "LDLLLLLWL", "LDLLLLLWL", "DWWWWWWWW"};
// This is not the up arrow turned over: in both, the left edge is dark and the right edge white,
// so the light falls the same way.
const Rows kDown = {"DDDDDDDDD", "DLLLLLLLW", "LDLLLLLWL", "LDLLLLLWL", "LLDLLLWLL",
                    "LLDLLLWLL", "LLLDLWLLL", "LLLDLWLLL", "LLLLDLLLL"};

int Grey(char code) { return code == 'D' ? 128 : code == 'W' ? 255 : 192; }

void ExpectPixels(const QImage& image, const Rows& rows) {
  // A fatal failure leaves this function at once, so no pixel outside a smaller image is read.
  ASSERT_EQ(image.size(), QSize(9, 9));
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int grey = Grey(rows[static_cast<std::size_t>(y)][x]);
      EXPECT_EQ(qRed(pixel), grey) << "row " << y + 1 << " pixel " << x + 1;
      EXPECT_EQ(qGreen(pixel), grey) << "row " << y + 1 << " pixel " << x + 1;
      EXPECT_EQ(qBlue(pixel), grey) << "row " << y + 1 << " pixel " << x + 1;
    }
  }
}

TEST(SortBitmapsTest, TheResourcesHoldTheArrowsPixelForPixel) {
  ExpectPixels(LoadSortBitmap(SortBitmap::Ascending), kUp);
  ExpectPixels(LoadSortBitmap(SortBitmap::Descending), kDown);
}

class HeaderDrawingTest : public ::testing::Test {
 protected:
  // The grabbed image has the header's own coordinates, the ones HeaderItemRect uses. It is a
  // snapshot, so it must be taken anew after each click.
  QImage shot() { return m_list.headerCtrl().grab().toImage(); }

  MemorySettingsStore m_settings;
  TableList m_list{m_settings, {{"Название", 0, 70, 0}, {"Автор", 0, 70, 0}, {"Тип", 0, 70, 0}}};
  const QImage m_up = LoadSortBitmap(SortBitmap::Ascending);
  const QImage m_down = LoadSortBitmap(SortBitmap::Descending);
};

TEST_F(HeaderDrawingTest, TheSortColumnShowsItsArrowAndNoOtherDoes) {
  // ShowsBitmap finds an arrow only if all 9 by 9 pixels of it are visible, so the two columns
  // that will be clicked are widened first.
  m_list.setColumnWidth(0, 160);
  m_list.setColumnWidth(1, 160);
  ClickHeader(m_list, 1);
  QImage image = shot();
  EXPECT_TRUE(ShowsBitmap(image, HeaderItemRect(m_list, 1), m_down));
  EXPECT_FALSE(ShowsBitmap(image, HeaderItemRect(m_list, 1), m_up));
  EXPECT_FALSE(ShowsBitmap(image, HeaderItemRect(m_list, 0), m_down));
  EXPECT_FALSE(ShowsBitmap(image, HeaderItemRect(m_list, 2), m_down));

  ClickHeader(m_list, 1);
  image = shot();
  EXPECT_TRUE(ShowsBitmap(image, HeaderItemRect(m_list, 1), m_up));
  EXPECT_FALSE(ShowsBitmap(image, HeaderItemRect(m_list, 1), m_down));

  ClickHeader(m_list, 0);
  image = shot();
  EXPECT_TRUE(ShowsBitmap(image, HeaderItemRect(m_list, 0), m_down));
  EXPECT_FALSE(ShowsBitmap(image, HeaderItemRect(m_list, 1), m_up)) << "a plain click clears the others";
}

TEST_F(HeaderDrawingTest, ClearingKeepsTheFormatAndTheBitmapButHidesIt) {
  CSortHeaderCtrl& header = m_list.headerCtrl();
  // The starting format is kept so that the test can show that setting an arrow adds the bitmap
  // bit alone, and that clearing takes away that same bit alone.
  const int before = header.itemFormat(2);
  EXPECT_TRUE(header.SetSortImage(2, true));
  EXPECT_EQ(header.itemFormat(2), before | CSortHeaderCtrl::kFormatBitmap);
  ASSERT_NE(header.itemBitmap(2), nullptr);
  header.ClearSortImage(2);
  EXPECT_EQ(header.itemFormat(2), before);
  // The bitmap outlives the clearing, so a non-null itemBitmap doesn't mean that an arrow is
  // shown; the format bit decides that.
  EXPECT_NE(header.itemBitmap(2), nullptr);
  EXPECT_FALSE(ShowsBitmap(shot(), HeaderItemRect(m_list, 2), m_up));
  header.ClearSortImage(-1);  // no column: nothing happens
  EXPECT_EQ(header.itemFormat(2), before);
}

TEST_F(HeaderDrawingTest, AColumnFittedToItsTitleHasRoomForTheArrowBesideIt) {
  CSortHeaderCtrl& header = m_list.headerCtrl();
  QStyleOptionHeader withArrow;
  // Takes the font metrics and state from the header, so that the style measures the title as the
  // header would draw it.
  withArrow.initFrom(&header);
  withArrow.text = QStringLiteral("Автор");
  withArrow.icon = QIcon(QPixmap::fromImage(m_down));
  // The style itself is asked for the width of title plus arrow. An unsorted column must already
  // propose that much, or its first sort would leave a fitted column too narrow.
  const int needed = header.style()->sizeFromContents(QStyle::CT_HeaderSection, &withArrow, QSize(), &header).width();
  EXPECT_GE(header.sectionSizeHint(1), needed) << "unsorted: the hint a fit takes";
  ClickHeader(m_list, 1);
  EXPECT_GE(header.sectionSizeHint(1), needed) << "sorted";
}

}  // namespace
