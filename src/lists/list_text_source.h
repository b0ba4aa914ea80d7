#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Where a list's cell texts come from. An item is named by the order in which it was added
// (0, 1, ...), whatever row it stands in after a sort. Texts are code page 1251 and must stay
// valid while the item exists.
class ListTextSource {
 public:
  virtual ~ListTextSource() = default;
  virtual std::string_view cellText(std::int32_t item, int column) const = 0;

  // For a search of the first columnCount columns at once: views that together hold those cells'
  // texts, each cell whole and apart from the next by a zero byte, and nothing else; how many
  // views were written into parts. 0 says the source has no such views, and the texts are then
  // asked cell by cell.
  static constexpr std::size_t kMaxRowParts = 2;
  virtual std::size_t rowTexts(std::int32_t /*item*/, int /*columnCount*/,
                               std::span<std::string_view, kMaxRowParts> /*parts*/) const {
    return 0;
  }
};
