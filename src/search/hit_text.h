#pragma once

#include "search/search_index.h"

#include <cstddef>
#include <string_view>
#include <vector>

// Hits found by the index, mapped back onto the book's 1251 text by walking its words again.

struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

// The characters of each hit, from its first word's start to its last word's end, in order.
// Places beyond the text's words are left out.
std::vector<TextRange> HitRanges(std::string_view ansiText, const std::vector<HitPlace>& places);

struct Snippet {
  TextRange shown;                // what to show of the text
  std::vector<TextRange> marks;   // the hits inside it, in the text's offsets
};

// The sentence with the most hits (the first of equals), cut to about maxLength characters
// around its first hit. Empty when there is no hit.
Snippet BestSentence(std::string_view ansiText, const std::vector<TextRange>& hits,
                     std::size_t maxLength = 240);
