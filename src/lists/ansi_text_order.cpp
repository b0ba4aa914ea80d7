#include "lists/ansi_text_order.h"

#include <algorithm>

int CompareAnsiTextFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int left = FoldAsciiCapital(static_cast<unsigned char>(a[i]));
    const int right = FoldAsciiCapital(static_cast<unsigned char>(b[i]));
    if (left != right) {
      return left - right;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

std::uint64_t FoldedPrefix(std::string_view text) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < kFoldedPrefixLength; ++i) {
    const unsigned char c = i < text.size() ? FoldAsciiCapital(static_cast<unsigned char>(text[i])) : 0;
    prefix = (prefix << 8) | c;
  }
  return prefix;
}
