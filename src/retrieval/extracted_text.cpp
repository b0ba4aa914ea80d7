#include "retrieval/extracted_text.h"

#include <algorithm>
#include <cstring>

std::size_t AppendToExtractedText(std::string& text, const unsigned char* bytes, std::size_t size) {
  const std::size_t room = kExtractedTextLimit - std::min(text.size(), kExtractedTextLimit);
  const std::size_t count = std::min(size, room);
  const std::size_t from = text.size();
  text.append(reinterpret_cast<const char*>(bytes), count);
  // A text seldom holds a NUL: the library's search for one goes many bytes at a time, where a
  // loop over every byte took three times the copy.
  char* next = text.data() + from;
  char* const end = next + count;
  while ((next = static_cast<char*>(std::memchr(next, '\0', static_cast<std::size_t>(end - next)))) != nullptr) {
    *next++ = ' ';
  }
  return count;
}

bool ExtractedTextIsFull(const std::string& text) { return text.size() >= kExtractedTextLimit; }
