#include "lists/sort_bitmaps.h"

#include "ui_base/program_resources.h"

QImage LoadSortBitmap(SortBitmap which) {
  UseProgramResources();
  return QImage(which == SortBitmap::Ascending ? QStringLiteral(":/sort-ascending.png")
                                               : QStringLiteral(":/sort-descending.png"));
}
