#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The place of every text in the order of CompareAnsiTextFolded, as a rank: texts equal after
// folding share one, and ranks run from 0 to rankCount - 1 without gaps. Equal texts are found
// by hashing, so only distinct texts are ever compared: a list where many rows hold the same
// text sorts in time near the number of rows.
struct FoldedTextRanks {
  std::vector<std::uint32_t> ranks;  // one for each text, in the given order
  std::uint32_t rankCount = 0;
};

FoldedTextRanks RankFoldedTexts(std::span<const std::string_view> texts);

// The same a text at a time, for texts read one by one: add() gives the text's group (texts
// equal after folding share one), finish() the ranks of the texts whose groups it is given. The
// texts must stay valid until then.
class FoldedTextRanker {
 public:
  explicit FoldedTextRanker(const unsigned char* byteMap = nullptr);
  ~FoldedTextRanker();
  FoldedTextRanker(const FoldedTextRanker&) = delete;
  FoldedTextRanker& operator=(const FoldedTextRanker&) = delete;

  std::uint32_t add(std::string_view text);
  FoldedTextRanks finish(std::vector<std::uint32_t> groupsOfTexts);

 private:
  struct Group {
    std::uint64_t hash;
    std::uint64_t prefix;
    std::string_view text;  // the first text of the group
  };

  const unsigned char* m_byteMap;
  std::vector<std::uint32_t> m_slots;
  std::vector<Group> m_groups;
};

// For texts in another code page, ranked as their bytes read through byteMap would be
// (code page 866 as 1251, say): texts that differ only where the map gives two bytes alike share
// a rank. No text is converted.
FoldedTextRanks RankFoldedTexts(std::span<const std::string_view> texts, const unsigned char* byteMap);
