#include "app/toolbar_bitmap.h"

#include "app/sixteen_colours.h"

#include <QPixmap>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace sixteen;

// Pixels are set one by one so that the images stay crisp in the palette at any Qt style.
class Slice {
 public:
  Slice(QImage& bitmap, int index) : m_bitmap(bitmap), m_left(index * kToolBarImageWidth) {}

  void dot(int x, int y, QRgb colour) {
    if (x >= 0 && x < kToolBarImageWidth && y >= 0 && y < kToolBarImageHeight) {
      m_bitmap.setPixel(m_left + x, y, static_cast<uint>(Palette().indexOf(colour)));
    }
  }
  void rect(int x, int y, int width, int height, QRgb colour) {
    for (int row = y; row < y + height; ++row) {
      for (int column = x; column < x + width; ++column) {
        dot(column, row, colour);
      }
    }
  }
  void line(int x0, int y0, int x1, int y1, QRgb colour) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
      const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
      dot(x, y, colour);
    }
  }

 private:
  QImage& m_bitmap;
  int m_left;
};

void DrawLetterL(Slice s) {
  s.rect(4, 2, 3, 10, DarkBlue);
  s.rect(4, 10, 9, 3, DarkBlue);
}

void DrawLetterH(Slice s) {
  s.rect(3, 2, 3, 11, DarkBlue);
  s.rect(10, 2, 3, 11, DarkBlue);
  s.rect(6, 6, 4, 3, DarkBlue);
}

void DrawBinoculars(Slice s) {
  // Two barrels joined by a bridge, lenses at the bottom.
  s.rect(1, 2, 5, 5, Black);
  s.rect(10, 2, 5, 5, Black);
  s.rect(6, 4, 4, 2, Black);
  s.rect(0, 7, 7, 6, Black);
  s.rect(9, 7, 7, 6, Black);
  s.rect(1, 8, 5, 4, Grey);
  s.rect(10, 8, 5, 4, Grey);
  s.rect(2, 9, 2, 2, White);
  s.rect(11, 9, 2, 2, White);
}

void DrawBinocularsWithArrow(Slice s) {
  // Smaller binoculars on the left, a red arrow pointing on to the right.
  s.rect(0, 2, 4, 4, Black);
  s.rect(6, 2, 4, 4, Black);
  s.rect(4, 3, 2, 2, Black);
  s.rect(0, 6, 4, 5, Black);
  s.rect(6, 6, 4, 5, Black);
  s.rect(1, 7, 2, 3, Grey);
  s.rect(7, 7, 2, 3, Grey);
  s.rect(9, 12, 5, 1, Red);
  for (int i = 0; i < 3; ++i) {
    s.line(14 - i, 12 - i, 14 - i, 12 + i, Red);
  }
}

void DrawScissors(Slice s) {
  // Two blades crossing in the middle, two handle rings below.
  s.line(4, 1, 9, 8, Grey);
  s.line(5, 1, 10, 8, Black);
  s.line(11, 1, 6, 8, Grey);
  s.line(10, 1, 5, 8, Black);
  for (int ring = 0; ring < 2; ++ring) {
    const int x = ring == 0 ? 2 : 9;
    s.rect(x + 1, 9, 3, 1, DarkBlue);
    s.rect(x + 1, 13, 3, 1, DarkBlue);
    s.rect(x, 10, 1, 3, DarkBlue);
    s.rect(x + 4, 10, 1, 3, DarkBlue);
  }
}

void DrawLetterAOverRedBar(Slice s) {
  for (int y = 1; y <= 10; ++y) {
    const int half = (y - 1) / 2;
    s.dot(7 - half, y, Blue);
    s.dot(8 + half, y, Blue);
    s.dot(7 - half + 1, y, Blue);
    s.dot(8 + half - 1, y, Blue);
  }
  s.rect(5, 7, 6, 1, Blue);
  s.rect(1, 12, 14, 3, Red);
}

void DrawPaintBucketOverYellowBar(Slice s) {
  // A tilted pail with a handle, paint running from its lip.
  s.rect(4, 4, 6, 5, Grey);
  s.rect(3, 3, 8, 1, Black);
  s.rect(3, 9, 8, 1, Black);
  s.rect(3, 3, 1, 7, Black);
  s.rect(10, 3, 1, 7, Black);
  s.line(4, 2, 7, 0, Black);
  s.line(7, 0, 10, 2, Black);
  s.rect(11, 4, 2, 1, Yellow);
  s.rect(12, 5, 1, 4, Yellow);
  s.rect(1, 12, 14, 3, Yellow);
}

}  // namespace

QImage ToolBarBitmap() {
  QImage bitmap(kToolBarImageWidth * kToolBarImageCount, kToolBarImageHeight, QImage::Format_Indexed8);
  bitmap.setColorTable(Palette());
  bitmap.fill(static_cast<uint>(Palette().indexOf(Silver)));
  DrawLetterL(Slice(bitmap, 0));
  DrawLetterH(Slice(bitmap, 1));
  DrawBinoculars(Slice(bitmap, 2));
  DrawBinocularsWithArrow(Slice(bitmap, 3));
  DrawScissors(Slice(bitmap, 4));
  DrawLetterAOverRedBar(Slice(bitmap, 5));
  DrawPaintBucketOverYellowBar(Slice(bitmap, 6));
  return bitmap;
}

QIcon ToolBarImage(int index) {
  static const QImage bitmap = ToolBarBitmap();
  QImage slice = bitmap.copy(index * kToolBarImageWidth, 0, kToolBarImageWidth, kToolBarImageHeight)
                     .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < slice.height(); ++y) {
    for (int x = 0; x < slice.width(); ++x) {
      if (slice.pixel(x, y) == Silver) {
        slice.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    }
  }
  return QIcon(QPixmap::fromImage(slice));
}
