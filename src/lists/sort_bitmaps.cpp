#include "lists/sort_bitmaps.h"

namespace {

// L light grey, D dark grey, W white; top row first.
constexpr const char* kAscendingRows[kSortBitmapSize] = {
    "LLLLDLLLL", "LLLLDLLLL", "LLLDLWLLL", "LLLDLWLLL", "LLDLLLWLL",
    "LLDLLLWLL", "LDLLLLLWL", "LDLLLLLWL", "DWWWWWWWW",
};
constexpr const char* kDescendingRows[kSortBitmapSize] = {
    "DDDDDDDDD", "DLLLLLLLW", "LDLLLLLWL", "LDLLLLLWL", "LLDLLLWLL",
    "LLDLLLWLL", "LLLDLWLLL", "LLLDLWLLL", "LLLLDLLLL",
};

QRgb PixelOf(char code) {
  switch (code) {
    case 'D':
      return qRgb(128, 128, 128);
    case 'W':
      return qRgb(255, 255, 255);
    default:
      return qRgb(192, 192, 192);
  }
}

QImage FromRows(const char* const (&rows)[kSortBitmapSize]) {
  QImage image(kSortBitmapSize, kSortBitmapSize, QImage::Format_RGB32);
  for (int y = 0; y < kSortBitmapSize; ++y) {
    for (int x = 0; x < kSortBitmapSize; ++x) {
      image.setPixel(x, y, PixelOf(rows[y][x]));
    }
  }
  return image;
}

}  // namespace

QImage LoadSortBitmap(int id) {
  if (id == kSortBitmapAscending) {
    return FromRows(kAscendingRows);
  }
  if (id == kSortBitmapDescending) {
    return FromRows(kDescendingRows);
  }
  return {};
}
