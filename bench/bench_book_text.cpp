/*
 * Generates random Russian words from a fixed seed, so runs on the same build measure the same
 * text. The wrapped book is derived from that text: each paragraph is split at spaces and refilled
 * into short lines, and the result is kept for later calls.
 */
#include "bench_book_text.h"

#include "platform/codepage.h"

#include <algorithm>
#include <map>
#include <random>

std::shared_ptr<const std::string> BookText(std::size_t length) {
  static std::map<std::size_t, std::shared_ptr<const std::string>> made;
  auto& text = made[length];
  if (text) {
    return text;
  }
  const std::string letters = Utf8ToAnsi("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  std::mt19937 random(1837);
  std::uniform_int_distribution<int> wordLength(1, 12);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> ending(0, 99);
  auto built = std::make_shared<std::string>();
  // The last round starts below length and adds at most 12 letters and 3 ending characters, so 16
  // spare bytes prevent a reallocation.
  built->reserve(length + 16);
  while (built->size() < length) {
    for (int i = wordLength(random); i > 0; --i) {
      built->push_back(letters[letter(random)]);
    }
    const int end = ending(random);
    built->append(end < 1 ? ".\r\n" : end < 8 ? ", " : end < 12 ? ". " : " ");
  }
  built->resize(length);
  text = built;
  return text;
}

const std::string& WrappedBook() {
  static const std::string book = [] {
    const std::string& text = *BookText(kWrappedBookSize);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t column = 0;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t paragraphEnd = std::min(text.find("\r\n", at), text.size());
      out.append("   ");
      column = 3;
      while (at < paragraphEnd) {
        std::size_t wordEnd = text.find(' ', at);
        wordEnd = wordEnd == std::string::npos || wordEnd > paragraphEnd ? paragraphEnd : wordEnd;
        const std::size_t length = wordEnd - at;
        // The 1 is the joining space: at column 65 a word of 6 still fits, one of 7 starts a new
        // line.
        if (column > 3 && column + 1 + length > 72) {
          out.append("\r\n");
          column = 0;
        } else if (column > 3) {
          out.push_back(' ');
          ++column;
        }
        out.append(text, at, length);
        column += length;
        at = wordEnd + (wordEnd < paragraphEnd ? 1 : 0);
      }
      out.append("\r\n");
      // Skips the CR LF; after a last paragraph without one, this passes the end and stops the
      // loop.
      at = paragraphEnd + 2;
    }
    out.resize(kWrappedBookSize);
    return out;
  }();
  return book;
}
