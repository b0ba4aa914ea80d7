#include "retrieval/extracted_text.h"

#include <algorithm>

std::size_t AppendToExtractedText(std::string& text, const unsigned char* bytes, std::size_t size) {
  const std::size_t room = kExtractedTextLimit - std::min(text.size(), kExtractedTextLimit);
  const std::size_t count = std::min(size, room);
  const std::size_t from = text.size();
  text.append(reinterpret_cast<const char*>(bytes), count);
  // A loop without a branch, which the compiler does on whole vectors.
  char* out = text.data() + from;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = out[i] == '\0' ? ' ' : out[i];
  }
  return count;
}

bool ExtractedTextIsFull(const std::string& text) { return text.size() >= kExtractedTextLimit; }
