#pragma once

#include <QIcon>
#include <QImage>

// The toolbar's bitmap: eight 16 x 15 images side by side in sixteen colours, silver being the
// background that shows through.
inline constexpr int kToolBarImageWidth = 16;
inline constexpr int kToolBarImageHeight = 15;
inline constexpr int kToolBarImageCount = 8;
// The magnifier of "Поиск по книгам", whose command is the search window's own.
inline constexpr int kSearchBooksImage = 7;

// The bitmap as stored in the program's resources.
QImage ToolBarBitmap();
// The button image at an index of the bitmap, silver made transparent.
QIcon ToolBarImage(int index);
