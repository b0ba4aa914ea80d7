/*
 * Checks the program's images by their decoded pixels against recorded SHA-256 values. The tool
 * bar strip, the window icons and the icon theme's PNG files go through one hashing helper, so a
 * changed colour or alpha value shows while a recompressed file does not. The theme test also ties
 * the files to the main window's icon by enlarging that icon and expecting the same hash. The
 * scalable icon is the exception: it is compared byte for byte.
 */
#include "app/toolbar_bitmap.h"
#include "app/window_icons.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <string>
#include <vector>

namespace {

// SHA-256 over the pixels as ARGB, row by row: independent of how the file compresses them.
std::string PixelHash(const QImage& source) {
  // One pixel format for every source, so an image hashes the same whether it comes from a file or
  // out of a pixmap.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  QByteArray bytes;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Shifting fixes the order as alpha, red, green, blue whatever the machine's byte order:
      // 0xFF102030 gives FF 10 20 30.
      for (int shift : {24, 16, 8, 0}) {
        bytes.append(static_cast<char>((pixel >> shift) & 0xFF));
      }
    }
  }
  // Width and height are not hashed. A 16 x 32 and a 32 x 16 image with the same run of pixels
  // would match, so the tests assert a loaded image's size before its hash.
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The label names the case in failure messages; in the theme test it is also the folder name.
struct ImageCase {
  const char* what;
  QSize size;
  const char* hash;
};

// Recorded from the drawing code that the images replace.
TEST(ProgramImages, TheToolBarBitmapAndItsButtonsAreTheDrawnOnes) {
  const QImage bitmap = ToolBarBitmap();
  ASSERT_EQ(bitmap.size(), QSize(128, 15));
  // The seven drawn ones, before the magnifier that came later.
  EXPECT_EQ(PixelHash(bitmap.copy(0, 0, 112, 15)), "8605229f40d440a96054126856cf9b9bf136feb505cc7c71363bc8cb11a005e8");
  // The position in the list is the index given to ToolBarImage.
  const std::vector<const char*> buttons = {
      "f5a904a5363ce7689f3bb811107d4553819a7e7c30b0914aabf1c21ff149681d",
      "d806c4f4da370b7a657ab1f3859be71a72daa100a7f52d69d139c369dbbb0091",
      "7f41a43224336cb8268adbd54fd3de946b6bbdd717dbeb55b1bf901a142080de",
      "78861cd46e1a0a9965d50108ede489d9622732298b820c7c8b4b918cf706b4f4",
      "a4148a3a0f2e46ae7a791fa9fba7b5e3720282a2f478580238db5551426f0531",
      "145cbaaf9a746e428c0a0def3a3974e94241e668cdbfaeb49f21ace02d864902",
      "8f1430d6513c652691f3cceaa2f002d009470a9f82944b435f9cc43c69a46322",
  };
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    const QImage button = ToolBarImage(i).pixmap(kToolBarImageWidth, kToolBarImageHeight).toImage();
    ASSERT_EQ(button.size(), QSize(kToolBarImageWidth, kToolBarImageHeight)) << "button " << i;
    EXPECT_EQ(PixelHash(button), buttons[static_cast<std::size_t>(i)]) << "button " << i;
  }
}

TEST(ProgramImages, EveryWindowIconIsTheDrawnOneAtBothSizes) {
  struct IconCase {
    WindowIconId id;
    ImageCase small;
    ImageCase large;
  };
  // The main window's two hashes recur in the theme test's table as 16x16 and 32x32, so a new icon
  // needs both changed.
  const std::vector<IconCase> cases = {
      {WindowIconId::MainFrame,
       {"main window 16", {16, 16}, "742b339940760413289ba047e523a4698715fee51e49f3217d1e7b98ff439d7a"},
       {"main window 32", {32, 32}, "95ea999e70d9189f489a62980a63e0f8726984ef3f8205618228f6826b8567e5"}},
      {WindowIconId::BookList,
       {"book list 16", {16, 16}, "ee675a66b3dd41ae15fbb03cebfcd042111839656dc669adfb2123029d3d9218"},
       {"book list 32", {32, 32}, "08299da62eeb94ae5c040832aba2fbfe68db9a5c33f31c74c7dbd8c35132e01f"}},
      {WindowIconId::BookView,
       {"book view 16", {16, 16}, "1e002988f74149798c7337a17bc6e28a6840b6448610f8a8f5a078293b876fb2"},
       {"book view 32", {32, 32}, "9d0be661fe66fe739a4be0d35bdc12e47b7c451ecb8c4153de04ac4585c881a2"}},
      {WindowIconId::History,
       {"history 16", {16, 16}, "2c129753c9bac87355f6cfa6bccc843ca2649ea93075723f64a9b13461844788"},
       {"history 32", {32, 32}, "c858101ba96380c00656a8d5231a3d52ecf781ec55f6e251251c512fa36163b8"}},
  };
  for (const IconCase& icon : cases) {
    const QIcon loaded = WindowIcon(icon.id);
    for (const ImageCase& image : {icon.small, icon.large}) {
      // Asked first because pixmap() may scale a larger image down: a missing 16 x 16 would
      // otherwise come out of the 32 x 32 one and fail only at the hash.
      ASSERT_TRUE(loaded.availableSizes().contains(image.size)) << image.what;
      const QImage pixels = loaded.pixmap(image.size).toImage();
      ASSERT_EQ(pixels.size(), image.size) << image.what;
      EXPECT_EQ(PixelHash(pixels), image.hash) << image.what;
    }
  }
}

// The icon theme's files go into the package as they are; the larger sizes are the 16 x 16 and
// 32 x 32 images enlarged without blur.
TEST(ProgramImages, TheIconThemeHoldsTheDrawnApplicationIconAtEverySize) {
  const QDir theme(QStringLiteral(PAGORIN_ICON_THEME_DIR));
  const std::vector<ImageCase> cases = {
      {"16x16", {16, 16}, "742b339940760413289ba047e523a4698715fee51e49f3217d1e7b98ff439d7a"},
      {"22x22", {22, 22}, "a35287b792f5664f225b67b38f3504472d3726f4e5d9b071d272a403a978b6c9"},
      {"24x24", {24, 24}, "4bb62e50bac3e140dea99e0962b45c9b2746233a70a16073ff599153cdb32b0a"},
      {"32x32", {32, 32}, "95ea999e70d9189f489a62980a63e0f8726984ef3f8205618228f6826b8567e5"},
      {"48x48", {48, 48}, "665bbd904e6341ad3fb205ba15453e37cc497bee32e2a6903fa82cfaa0ea1904"},
      {"64x64", {64, 64}, "71b6db0111fa5d198197d4bbc46b992f463e44a5ca004371598c588dec848b4f"},
      {"128x128", {128, 128}, "67cf36382d47148f3a4365fab7b110ce000169162cc1fca44dcbd9cd5a97b2ca"},
      {"256x256", {256, 256}, "eed72a3b3efa192c0630a1e656cb5da62102e15b2e8654e81e582686cc568699"},
  };
  const QIcon application = WindowIcon(WindowIconId::MainFrame);
  for (const ImageCase& image : cases) {
    // A file that is missing or unreadable gives a null image of size 0 x 0, which the size check
    // below catches.
    const QImage pixels(theme.filePath(QStringLiteral("%1/apps/pagorin.png").arg(QLatin1String(image.what))));
    ASSERT_EQ(pixels.size(), image.size) << image.what;
    EXPECT_EQ(PixelHash(pixels), image.hash) << image.what;
    // 22 and 24 grow from the 16 pixel image, 48 and above from the 32 pixel one; 16 and 32 keep
    // their own size.
    const int source = image.size.width() < 32 ? 16 : 32;
    // The fast transformation repeats source pixels and blends none, so the result can be compared
    // exactly.
    const QImage enlarged = application.pixmap(source).toImage().scaled(image.size, Qt::KeepAspectRatio,
                                                                       Qt::FastTransformation);
    EXPECT_EQ(PixelHash(enlarged), image.hash) << image.what << " is the window's icon enlarged";
  }
  // The SVG is hashed as stored, not rendered, so even a changed line ending fails here.
  QFile scalable(theme.filePath(QStringLiteral("scalable/apps/pagorin.svg")));
  ASSERT_TRUE(scalable.open(QIODevice::ReadOnly));
  EXPECT_EQ(QCryptographicHash::hash(scalable.readAll(), QCryptographicHash::Sha256).toHex().toStdString(),
            "4c8bc60a78d9a024523e553059f5d5be797f6b64c4835c915873d7594f33e5b8");
}

}  // namespace
