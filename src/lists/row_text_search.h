#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ListRowMatcher;
class ListRowModel;

// Where a scan for a folded pattern looks best: its byte that texts hold least often (Russian and
// English letters by their frequency, a blank most often, other signs and digits seldom).
std::size_t RarestByteAt(std::string_view folded);

// A pattern made ready for a look at many texts: put through a folding table once (none for a
// search that matches case), with the bytes that a match can start with.
class FoldedPattern {
 public:
  // fold: the table that both the pattern and the texts go through, or nullptr to compare the
  // bytes as they are.
  FoldedPattern(std::string_view pattern, const unsigned char* fold);

  bool inText(std::string_view text) const;
  bool holdsZero() const { return m_hasZero; }

 private:
  std::string m_folded;
  const unsigned char* m_fold;
  // The bytes that fold to the anchor, the pattern's rarest byte, when a scan can look for them
  // many at once.
  std::size_t m_anchor = 0;
  unsigned char m_starts[4] = {};
  int m_startCount = 0;
  bool m_hasZero = false;
};

// Whether items of a list hold a pattern in one of their first columnCount cells: the one test
// of the find and of the quick filter, folded through the table as FoldedPattern is.
class ItemMatcher {
 public:
  ItemMatcher(const ListRowModel& rows, int columnCount, std::string_view pattern, const unsigned char* fold);
  ~ItemMatcher();
  ItemMatcher(ItemMatcher&&) noexcept;

  bool matches(std::int32_t item) const;

 private:
  const ListRowModel& m_rows;
  int m_columnCount;
  FoldedPattern m_pattern;
  // The source's own search of where it keeps the texts (ListTextSource::rowMatcher), if it has one.
  std::unique_ptr<ListRowMatcher> m_sourceMatcher;
};

// The search of a list for a text in any of its columns. From the row after `start` (before it,
// searching up) on, wrapping at the ends, the first row that holds the pattern in a column, or
// -1. The start row itself is never examined. Without matchCase the pattern and the texts are
// compared lowercased (code page 1251).
int FindRowContaining(const ListRowModel& rows, int columnCount, int start, std::string_view pattern,
                      bool matchCase, bool down);
