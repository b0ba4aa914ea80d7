/*
 * Puts the font, text colour and background from the view settings on one open book.
 */
#include "app/open_book_styling.h"

#include "app/reader_keys.h"
#include "ui_base/view_settings.h"
#include "view/book_view.h"
#include "view/book_view_frame.h"

void ApplyFontToOpenBook(CBookViewFrame& frame, const ViewSettings& settings) {
  frame.view()->ApplyViewFont(settings.viewFont, settings.viewFontColor);
  QList<QFont> next;
  const int height = settings.viewFontHeight();
  for (const TextSizeStep step : {TextSizeStep::Larger, TextSizeStep::Smaller}) {
    const int stepped = SteppedTextHeight(height, step);
    // At an end of the height table a step gives the same height back. At 128, Larger stays at 128
    // and only the font for 96 is announced.
    if (stepped != height) {
      next.append(settings.viewFontAtHeight(stepped));
    }
  }
  frame.view()->expectFonts(next);
}

void ApplyBackgroundToOpenBook(CBookViewFrame& frame, const QColor& background) {
  frame.view()->setBackgroundColor(background);
  frame.update();
}
