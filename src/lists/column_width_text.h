#pragma once

#include <span>
#include <string>
#include <string_view>

// The stored widths of a list: every column's width in index order as "%d,", a comma after
// the last one too ("70,350,250,").

// Field number `column` (from 0): the text after the column-th comma up to the next comma or the
// end; empty when the text has fewer commas.
std::string_view ColumnWidthField(std::string_view stored, int column);

std::string FormatColumnWidths(std::span<const int> widths);
