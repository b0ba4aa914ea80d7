#pragma once

#include "reading/decoded_book.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// What a find looks for in a book's text, in the bytes of that text.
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

// What the bytes of a text's character table are: each one's small letter, and whether it is a
// letter or digit (what a word is made of).
struct CharacterClasses {
  std::array<unsigned char, 256> lower{};
  std::array<bool, 256> wordChar{};
};
CharacterClasses ClassesOf(const CharacterTable& characters);
// Those of code page 1251.
const CharacterClasses& AnsiClasses();

// The first match at or after from (down), or the last one that starts before from (up); no
// wrap past either end of the text. Without match case, letters compare by their lower case (Ё
// and ё alike); a whole word has no letter or digit right before or after it.
std::optional<TextMatch> FindInText(std::string_view text, const TextSearch& search, int from,
                                    const CharacterClasses& classes = AnsiClasses());

bool IsWordByte(unsigned char byte, const CharacterClasses& classes = AnsiClasses());

// A text in the bytes of a character table; nothing when the table lacks one of its characters
// (without match case, in either case).
std::optional<std::string> EncodeIn(std::u16string_view text, const CharacterTable& characters, bool matchCase = true);
std::u16string DecodeFrom(std::string_view bytes, const CharacterTable& characters);

// The last search of any book view, which Find next repeats, also in another view: there in the
// bytes of that view's text.
struct LastTextSearch {
  TextSearch search;
  bool valid = false;
  std::u16string what;  // the characters searched for
};
LastTextSearch& TheLastTextSearch();
