#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a find looks for in a book's text, all in code page 1251.
struct TextSearch {
  std::string what;
  bool matchCase = false;
  bool wholeWord = false;
  bool down = true;
};

struct TextMatch {
  int start = 0;
  int end = 0;
};

// The first match at or after from (down), or the last one that starts before from (up); no
// wrap past either end of the text. Without match case, letters compare by the code page 1251
// lower case (Ё and ё alike); a whole word has no letter or digit right before or after it.
std::optional<TextMatch> FindInText(std::string_view text, const TextSearch& search, int from);

// A letter or digit of code page 1251: what a word is made of.
bool IsWordByte(unsigned char ansi);

// The last search of any book view, which Find next repeats, also in another view.
struct LastTextSearch {
  TextSearch search;
  bool valid = false;
};
LastTextSearch& TheLastTextSearch();
