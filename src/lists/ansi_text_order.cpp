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
  // Only the common part: zeros loaded past the shorter text's end would hide its length.
  const std::string_view left = a.substr(0, common);
  const std::string_view right = b.substr(0, common);
  for (std::size_t at = 0; at < common; at += 8) {
    const std::uint64_t l = FoldAsciiCapitals(LoadWord(left, at));
    const std::uint64_t r = FoldAsciiCapitals(LoadWord(right, at));
    if (l != r) {
      return InTextOrder(l) < InTextOrder(r) ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

std::uint64_t FoldedPrefix(std::string_view text) { return InTextOrder(FoldAsciiCapitals(LoadWord(text, 0))); }
