#pragma once

#include <QImage>

// The header's direction arrows: 9 by 9 pixels in light grey (192), dark grey (128) and white.
enum class SortBitmap {
  Ascending,   // a triangle pointing up
  Descending,  // a triangle pointing down
};

// The arrow as it is stored in the program's resources.
QImage LoadSortBitmap(SortBitmap which);
