#include "retrieval/extracted_text.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>

std::string ExtractedText;

namespace {

// The shared code page conversion with the one change that the book text needs: NUL is a blank.
const std::array<char, 256>& OemToBookTextTable() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> result{};
    for (int oem = 0; oem < 256; ++oem) {
      result[static_cast<std::size_t>(oem)] = static_cast<char>(OemByteToAnsi(static_cast<unsigned char>(oem)));
    }
    result[0] = ' ';
    return result;
  }();
  return table;
}

}  // namespace

std::size_t AppendOemToExtractedText(const unsigned char* oem, std::size_t size) {
  const std::size_t room = kExtractedTextLimit - std::min(ExtractedText.size(), kExtractedTextLimit);
  const std::size_t count = std::min(size, room);
  if (count == 0) {
    return 0;
  }
  const std::size_t start = ExtractedText.size();
  ExtractedText.append(reinterpret_cast<const char*>(oem), count);
  const std::array<char, 256>& table = OemToBookTextTable();
  char* text = ExtractedText.data() + start;
  for (std::size_t i = 0; i < count; ++i) {
    text[i] = table[static_cast<unsigned char>(text[i])];
  }
  return count;
}

bool ExtractedTextIsFull() { return ExtractedText.size() >= kExtractedTextLimit; }
