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

// The order of CompareAnsiTextFolded on the texts as the map gives them.
int CompareMappedFolded(std::string_view a, std::string_view b, const unsigned char* map) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char left = FoldAsciiCapital(map[static_cast<unsigned char>(a[i])]);
    const unsigned char right = FoldAsciiCapital(map[static_cast<unsigned char>(b[i])]);
    if (left != right) {
      return left < right ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

std::uint64_t MappedPrefix(std::string_view text, const unsigned char* map) {
  char mapped[kFoldedPrefixLength];
  const std::size_t length = std::min(text.size(), kFoldedPrefixLength);
  for (std::size_t i = 0; i < length; ++i) {
    mapped[i] = static_cast<char>(map[static_cast<unsigned char>(text[i])]);
  }
  return FoldedPrefix({mapped, length});
}

}  // namespace

FoldedTextRanker::FoldedTextRanker(const unsigned char* byteMap) : m_byteMap(byteMap), m_slots(1024, 0) {}

FoldedTextRanker::~FoldedTextRanker() = default;

// Texts are grouped by their own bytes (Latin capitals folded, which every map used keeps as it
// is); with a map, groups whose texts map alike then sit side by side in the order and take one
// rank. Open addressing, at most half full: slot value = group + 1, 0 when free. The table grows
// with the distinct texts, so that a column of few of them probes a table that stays in the cache.
std::uint32_t FoldedTextRanker::add(std::string_view text) {
  const std::uint64_t hash = HashFolded(text);
  std::size_t capacity = m_slots.size();
  std::size_t slot = hash & (capacity - 1);
  for (;;) {
    const std::uint32_t occupant = m_slots[slot];
    if (occupant == 0) {
      m_groups.push_back({hash, m_byteMap != nullptr ? MappedPrefix(text, m_byteMap) : FoldedPrefix(text), text});
      m_slots[slot] = static_cast<std::uint32_t>(m_groups.size());
      if (m_groups.size() * 2 > capacity) {
        capacity *= 2;
        m_slots.assign(capacity, 0);
        for (std::uint32_t g = 0; g < m_groups.size(); ++g) {
          std::size_t free = m_groups[g].hash & (capacity - 1);
          while (m_slots[free] != 0) {
            free = (free + 1) & (capacity - 1);
          }
          m_slots[free] = g + 1;
        }
      }
      return static_cast<std::uint32_t>(m_groups.size() - 1);
    }
    const Group& group = m_groups[occupant - 1];
    if (group.hash == hash && EqualAnsiTextFolded(group.text, text)) {
      return occupant - 1;
    }
    slot = (slot + 1) & (capacity - 1);
  }
}

FoldedTextRanks FoldedTextRanker::finish(std::vector<std::uint32_t> groupsOfTexts) {
  const unsigned char* byteMap = m_byteMap;
  const auto compare = [byteMap](std::string_view a, std::string_view b) {
    return byteMap != nullptr ? CompareMappedFolded(a, b, byteMap) : CompareAnsiTextFolded(a, b);
  };
  // Without a map no two groups compare equal, so any sort gives the one order; with one, groups
  // that compare equal stand together, in whatever order.
  const std::vector<Group>& groups = m_groups;
  std::vector<std::uint32_t> byText(groups.size());
  std::iota(byText.begin(), byText.end(), 0u);
  std::sort(byText.begin(), byText.end(), [&groups, &compare](std::uint32_t a, std::uint32_t b) {
    const Group& left = groups[a];
    const Group& right = groups[b];
    if (left.prefix != right.prefix) {
      return left.prefix < right.prefix;
    }
    return compare(left.text, right.text) < 0;
  });
  std::vector<std::uint32_t> rankOfGroup(groups.size());
  std::uint32_t rank = 0;
  for (std::size_t at = 0; at < byText.size(); ++at) {
    if (at > 0 && (byteMap == nullptr || compare(groups[byText[at - 1]].text, groups[byText[at]].text) != 0)) {
      ++rank;
    }
    rankOfGroup[byText[at]] = rank;
  }
  FoldedTextRanks result;
  result.ranks = std::move(groupsOfTexts);
  for (std::uint32_t& of : result.ranks) {
    of = rankOfGroup[of];
  }
  result.rankCount = groups.empty() ? 0 : rank + 1;
  return result;
}

FoldedTextRanks RankFoldedTexts(std::span<const std::string_view> texts) { return RankFoldedTexts(texts, nullptr); }

FoldedTextRanks RankFoldedTexts(std::span<const std::string_view> texts, const unsigned char* byteMap) {
  FoldedTextRanker ranker(byteMap);
  std::vector<std::uint32_t> groups(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    groups[i] = ranker.add(texts[i]);
  }
  return ranker.finish(std::move(groups));
}
