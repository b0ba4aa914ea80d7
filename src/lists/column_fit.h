#pragma once

#include <cstddef>
#include <functional>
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

// A text of a column whose width is costly to find, with a quick guess at it (infinite when
// there is none) and its place among the texts (the first row that holds it, say).
struct GuessedText {
  double guess;
  int order;
};
// The widest of the texts, or of `least` (what the header asks for): width and the text's index,
// -1 when none is wider than `least`; ties go to the text of the smallest order. The texts are
// measured by falling guess, and the rest are left once a guess, with room for how far guesses
// fall short, cannot reach the widest found. `every` says whether all of them were measured.
struct WidestText {
  int width;
  int index;
  bool every;
};
// How far a guess may fall short of its text's width: this factor, and then as much as any text
// measured went past its own guess.
constexpr double kGuessSlack = 1.1;
WidestText WidestOfGuessed(std::span<const GuessedText> texts, int least,
                           const std::function<int(std::size_t)>& measure);
