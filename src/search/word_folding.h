#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// Words of a code page 1251 text as the index sees them: runs of letters and digits. A hyphen, an
// apostrophe or any sign ends a word. Folding lowers the case and makes ё an е, the way readers
// write and type Russian.

// Whether each byte is a letter (Latin, Russian and the other Cyrillic letters of 1251) or a digit.
extern const std::array<bool, 256> kIndexWordBytes;

// Inline: every byte of every book passes here when its words are walked.
inline bool IsIndexWordByte(unsigned char ansi) { return kIndexWordBytes[ansi]; }

// The lower-case form, with ё as е; signs stay as they are.
unsigned char FoldIndexByte(unsigned char ansi);

// Appends the UTF-8 form of a folded word.
void AppendFoldedUtf8(std::string_view ansiWord, std::string& out);

struct WordSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Calls f(WordSpan) for each word in the order of the text; word i is the index's position i.
// An f that gives a bool ends the walk by giving false.
template <typename F>
void ForEachWord(std::string_view text, F&& f) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    while (i < size && !IsIndexWordByte(static_cast<unsigned char>(text[i]))) {
      ++i;
    }
    if (i == size) {
      break;
    }
    const std::size_t begin = i;
    while (i < size && IsIndexWordByte(static_cast<unsigned char>(text[i]))) {
      ++i;
    }
    if constexpr (std::is_same_v<std::invoke_result_t<F&, WordSpan>, bool>) {
      if (!f(WordSpan{begin, i})) {
        return;
      }
    } else {
      f(WordSpan{begin, i});
    }
  }
}
