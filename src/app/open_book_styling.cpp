#include "app/open_book_styling.h"

#include "view/book_view.h"
#include "view/book_view_frame.h"

void ApplyFontToOpenBook(CBookViewFrame& frame, const LOGFONT& font, COLORREF textColour) {
  frame.view()->ApplyViewFont(font, textColour);
  frame.update();
}

void ApplyBackgroundToOpenBook(CBookViewFrame& frame, COLORREF background) {
  frame.view()->setBackgroundColor(background);
  frame.update();
}
