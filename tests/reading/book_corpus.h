#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Books of varied layouts made from Russian text, in code page 866, each with the lines where its
// displayed lines truly start: the first line of each paragraph, each heading, and every line of
// verse, tables and lists.
struct CorpusBook {
  std::string name;  // what its layout is
  std::string text;
  std::vector<std::size_t> breakLines;  // line numbers, from 0, ascending
  bool hardWrapped = false;
  std::size_t layout = 0;  // one of kCorpusLayouts, the same for books of the same kind
};

// Five hard-wrapped layouts (by indents, blank lines or both), a line per paragraph, and a
// collection of sayings as the demo library's books are; the books take them in turn.
inline constexpr std::size_t kCorpusLayouts = 7;
inline constexpr std::size_t kLinePerParagraphLayout = 5;
inline constexpr std::size_t kSayingsLayout = 6;

// Made from the words of the given UTF-8 texts; the same texts and seed give the same books.
std::vector<CorpusBook> MakeBookCorpus(const std::vector<std::string>& sources, unsigned seed, std::size_t books);

// The greedy wrap of a paragraph's words at a width, the first line indented. Justified, the
// blanks of every line but the last widen to fill the width; hyphenated, a long word that does not
// fit is broken with a hyphen where both halves have three letters or more.
std::vector<std::string> WrapWords(const std::vector<std::string>& words, std::size_t width, std::size_t indent,
                                   bool justified = false, bool hyphenated = false);
// The same with a width of each line's own, as a typist breaking lines by eye gives: the last one
// holds for the lines after it.
std::vector<std::string> WrapWords(const std::vector<std::string>& words, const std::vector<std::size_t>& widths,
                                   std::size_t indent, bool justified = false, bool hyphenated = false);
