#include "lists/folded_text_ranks.h"

#include "lists/ansi_text_order.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

// Every byte of the text must reach the low bits that pick the slot: mixed per word, then
// finished with the usual 64-bit avalanche.
std::uint64_t HashFolded(std::string_view text) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
  for (std::size_t at = 0; at < text.size(); at += 8) {
    hash ^= FoldAsciiCapitals(LoadWord(text, at)) * 0x9E3779B97F4A7C15ull;
    hash = std::rotl(hash, 29) * 0xBF58476D1CE4E5B9ull;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

struct Group {
  std::uint64_t hash;
  std::uint64_t prefix;
  std::string_view text;  // the first text of the group
};

}  // namespace

FoldedTextRanks RankFoldedTexts(std::span<const std::string_view> texts) {
  FoldedTextRanks result;
  result.ranks.resize(texts.size());
  // Open addressing, at most half full: slot value = group + 1, 0 when free.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, texts.size() * 2));
  std::vector<std::uint32_t> slots(capacity, 0);
  std::vector<Group> groups;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view text = texts[i];
    const std::uint64_t hash = HashFolded(text);
    std::size_t slot = hash & (capacity - 1);
    for (;;) {
      const std::uint32_t occupant = slots[slot];
      if (occupant == 0) {
        groups.push_back({hash, FoldedPrefix(text), text});
        slots[slot] = static_cast<std::uint32_t>(groups.size());
        result.ranks[i] = static_cast<std::uint32_t>(groups.size() - 1);
        break;
      }
      const Group& group = groups[occupant - 1];
      if (group.hash == hash && EqualAnsiTextFolded(group.text, text)) {
        result.ranks[i] = occupant - 1;
        break;
      }
      slot = (slot + 1) & (capacity - 1);
    }
  }
  // Distinct texts only: no two compare equal, so any sort gives the one order.
  std::vector<std::uint32_t> byText(groups.size());
  std::iota(byText.begin(), byText.end(), 0u);
  std::sort(byText.begin(), byText.end(), [&groups](std::uint32_t a, std::uint32_t b) {
    const Group& left = groups[a];
    const Group& right = groups[b];
    if (left.prefix != right.prefix) {
      return left.prefix < right.prefix;
    }
    return CompareAnsiTextFolded(left.text, right.text) < 0;
  });
  std::vector<std::uint32_t> rankOfGroup(groups.size());
  for (std::size_t rank = 0; rank < byText.size(); ++rank) {
    rankOfGroup[byText[rank]] = static_cast<std::uint32_t>(rank);
  }
  for (std::uint32_t& rank : result.ranks) {
    rank = rankOfGroup[rank];
  }
  result.rankCount = static_cast<std::uint32_t>(groups.size());
  return result;
}
