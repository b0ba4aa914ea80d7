#include "lists/sort_bitmaps.h"

// The arrows have a resource file of their own, so that the lists need nothing of the layers
// above. A static library's resources are registered only once some code names them, and the
// macro must stand outside any namespace.
static void UseSortArrowResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(sort_arrows);
    return true;
  }();
  (void)registered;
}

QImage LoadSortBitmap(SortBitmap which) {
  UseSortArrowResources();
  return QImage(which == SortBitmap::Ascending ? QStringLiteral(":/sort-ascending.png")
                                               : QStringLiteral(":/sort-descending.png"));
}
