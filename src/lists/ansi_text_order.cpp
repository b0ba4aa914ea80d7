#include "lists/ansi_text_order.h"

#include <algorithm>
#include <bit>

static_assert(std::endian::native == std::endian::little, "words are read as little-endian");

namespace {

// A word read from memory, with its first byte most significant, so that integers compare as
// the bytes do.
std::uint64_t InTextOrder(std::uint64_t word) { return __builtin_bswap64(word); }

}  // namespace

int CompareAnsiTextFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t at = 0; at < common; at += 8) {
    const std::size_t length = std::min<std::size_t>(8, common - at);
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    std::memcpy(&left, a.data() + at, length);
    std::memcpy(&right, b.data() + at, length);
    left = FoldAsciiCapitals(left);
    right = FoldAsciiCapitals(right);
    if (left != right) {
      return InTextOrder(left) < InTextOrder(right) ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

bool EqualAnsiTextFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t at = 0; at < a.size(); at += 8) {
    if (FoldAsciiCapitals(LoadWord(a, at)) != FoldAsciiCapitals(LoadWord(b, at))) {
      return false;
    }
  }
  return true;
}

std::uint64_t FoldedPrefix(std::string_view text) { return InTextOrder(FoldAsciiCapitals(LoadWord(text, 0))); }
