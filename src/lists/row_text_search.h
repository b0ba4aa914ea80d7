#pragma once

#include <string_view>

class ListRowModel;

// The search of a list for a text in any of its columns. From the row after `start` (before it,
// searching up) on, wrapping at the ends, the first row that holds the pattern in a column, or
// -1. The start row itself is never examined. Without matchCase the pattern and the texts are
// compared lowercased (code page 1251).
int FindRowContaining(const ListRowModel& rows, int columnCount, int start, std::string_view pattern,
                      bool matchCase, bool down);

// Whether `text` holds `pattern` (already lowercased when matchCase is off).
bool TextContains(std::string_view text, std::string_view pattern, bool matchCase);
