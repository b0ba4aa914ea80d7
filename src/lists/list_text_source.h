#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct ColumnSortKeys;

// Whether an item's cells hold a pattern, decided by whoever holds the texts (ListTextSource::
// rowMatcher).
class ListRowMatcher {
 public:
  virtual ~ListRowMatcher() = default;
  virtual bool matches(std::int32_t item) const = 0;
};

// Where a list's cell texts come from. An item is named by the order in which it was added
// (0, 1, ...), whatever row it stands in after a sort. Texts are code page 1251 and must stay
// valid while the item exists.
class ListTextSource {
 public:
  virtual ~ListTextSource() = default;
  virtual std::string_view cellText(std::int32_t item, int column) const = 0;

  // For reading the cells of many items once (the column fit's sample): an item's texts of
  // columns 0 to texts.size() - 1 as cellText gives them, which may lie in storage instead of
  // being kept with the item (valid while storage is). Here they are the kept ones.
  virtual void textsOnce(std::int32_t item, std::string& /*storage*/, std::span<std::string_view> texts) const {
    for (std::size_t column = 0; column < texts.size(); ++column) {
      texts[column] = cellText(item, static_cast<int>(column));
    }
  }

  // For a search of the first columnCount columns at once: views that together hold those cells'
  // texts, each cell whole and apart from the next by a zero byte, and nothing else; how many
  // views were written into parts. 0 says the source has no such views, and the texts are then
  // asked cell by cell.
  static constexpr std::size_t kMaxRowParts = 2;
  virtual std::size_t rowTexts(std::int32_t /*item*/, int /*columnCount*/,
                               std::span<std::string_view, kMaxRowParts> /*parts*/) const {
    return 0;
  }

  // For a source that can search its items where they are kept, without making their cell
  // texts: whether an item's first columnCount cells hold the pattern (code page 1251, pattern and
  // texts put through the fold table, or compared as they are without one) exactly as a search of
  // those texts finds it. nullptr has them searched text by text.
  virtual std::unique_ptr<ListRowMatcher> rowMatcher(int /*columnCount*/, std::string_view /*pattern*/,
                                                     const unsigned char* /*fold*/) const {
    return nullptr;
  }

  // The same for a sort: the keys of a column for items 0 to itemCount - 1, as ReadColumnSortKeys
  // would read them from the texts (the texts themselves may stay out). false has them read from
  // the texts.
  virtual bool columnSortKeys(int /*column*/, bool /*numeric*/, std::int32_t /*itemCount*/,
                              ColumnSortKeys& /*keys*/) const {
    return false;
  }
};
