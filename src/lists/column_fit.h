#pragma once

#include <span>
#include <string_view>
#include <vector>

// Widths for the columns of a list that has none stored: each as wide as its content wants,
// within the room the window leaves them. Where the room is short, the widest columns (title
// and author) are cut to one width that uses the room up, and the narrower ones keep what they
// want; no column gets less than `least`.
std::vector<int> FitColumnWidths(std::span<const int> wanted, int room, int least);

// Whether a stored width field holds a width at all (after blanks and a sign, a digit): an empty
// field, or none, leaves the column to be fitted to its content.
bool HoldsWidth(std::string_view field);
