#pragma once

#include <QString>

#include <optional>

class CBookView;

// Where the reader is in a book: the share of the text above the first visible line (100 at the
// last page), and the first visible line of so many once the lines of the whole text are counted
// (line 0 until then).
struct BookPlace {
  int percent = 0;
  int line = 0;  // from 1
  int lineCount = 0;
  bool operator==(const BookPlace&) const = default;
};
BookPlace PlaceIn(const CBookView& view);
// "37%", or "37%, строка 120 из 3456".
QString PlaceText(const BookPlace& place);

// What "Перейти к…" is given: "50%" (or "50 %") is a share of the text, "120" a line.
struct GoToTarget {
  enum class Kind { Percent, Line } kind;
  int value;
  bool operator==(const GoToTarget&) const = default;
};
std::optional<GoToTarget> ParseGoToTarget(const QString& typed);
// A line past the end goes to the last page; a share is taken of the characters, so it waits for
// no line count.
void GoTo(CBookView& view, const GoToTarget& target);
