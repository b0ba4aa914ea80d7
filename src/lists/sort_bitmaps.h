#pragma once

#include <QImage>

// The header's direction arrows: 9 by 9 pixels in light grey (192), dark grey (128) and white.
inline constexpr int kSortBitmapAscending = 130;   // a triangle pointing up
inline constexpr int kSortBitmapDescending = 131;  // a triangle pointing down
inline constexpr int kSortBitmapSize = 9;

// The bitmap of that id as it is stored, or a null image for any other id.
QImage LoadSortBitmap(int id);
