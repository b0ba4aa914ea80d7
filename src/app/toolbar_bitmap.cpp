/*
 * Cuts single button icons out of one wide bitmap and replaces its background colour with
 * transparency.
 */
#include "app/toolbar_bitmap.h"

#include "app/program_resources.h"
#include "app/sixteen_colours.h"

#include <QPixmap>

QImage ToolBarBitmap() {
  UseProgramResources();
  return QImage(QStringLiteral(":/toolbar.png"));
}

QIcon ToolBarImage(int index) {
  // Loaded on the first call and shared by the later ones.
  static const QImage bitmap = ToolBarBitmap();
  // Index 2, for example, copies the columns 32 to 47. ARGB32 gives each pixel an alpha value to
  // clear.
  QImage slice = bitmap.copy(index * kToolBarImageWidth, 0, kToolBarImageWidth, kToolBarImageHeight)
                     .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < slice.height(); ++y) {
    for (int x = 0; x < slice.width(); ++x) {
      if (slice.pixel(x, y) == sixteen::Silver) {
        slice.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    }
  }
  return QIcon(QPixmap::fromImage(slice));
}
