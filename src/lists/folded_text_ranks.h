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

// The same for texts in another code page, ranked as their bytes read through byteMap would be
// (code page 866 as 1251, say): texts that differ only where the map gives two bytes alike share
// a rank. No text is converted.
FoldedTextRanks RankFoldedTexts(std::span<const std::string_view> texts, const unsigned char* byteMap);
