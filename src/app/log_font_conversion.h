#pragma once

#include "ui_base/log_font.h"
#include "ui_base/color_ref.h"

#include <QColor>
#include <QFont>

// The font a LOGFONT stands for, as the book view makes it, but with the LOGFONT's own weight:
// the font dialog shows every weight, not only normal and bold. Heights are in pixels, the
// dialog's sizes in points, so both directions take the screen's dots per inch.
QFont QFontFromLogFont(const LOGFONT& font, int dotsPerInch);

// The chosen font written over a LOGFONT: height (negative, in pixels), weight, italic,
// underline, strike-out and face name from the font; the width, angles, character set and
// precisions are kept from base.
LOGFONT LogFontFromQFont(const QFont& font, const LOGFONT& base, int dotsPerInch);
