#include "app/open_book_styling.h"

#include "view/book_view.h"
#include "view/book_view_frame.h"

void ApplyFontToOpenBook(CBookViewFrame& frame, const QFont& font, const QColor& textColour) {
  frame.view()->ApplyViewFont(font, textColour);
  frame.update();
}

void ApplyBackgroundToOpenBook(CBookViewFrame& frame, const QColor& background) {
  frame.view()->setBackgroundColor(background);
  frame.update();
}
