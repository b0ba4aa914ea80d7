#include "lists/row_text_search.h"

#include "lists/ansi_lower_case.h"
#include "lists/list_row_model.h"
#include "lists/list_text_source.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first place from `at` up to `end` that holds one of the start bytes, or end. Most letters
// have two bytes that fold to them, a small and a capital one; е has four with ё folded to it.
template <std::size_t Count>
std::size_t NextStart(const unsigned char* bytes, std::size_t at, std::size_t end, const unsigned char* starts) {
#if defined(__SSE2__)
  __m128i wanted[Count];
  for (std::size_t i = 0; i < Count; ++i) {
    wanted[i] = _mm_set1_epi8(static_cast<char>(starts[i]));
  }
  const auto hitsAt = [&](std::size_t from) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    __m128i equal = _mm_cmpeq_epi8(chunk, wanted[0]);
    for (std::size_t i = 1; i < Count; ++i) {
      equal = _mm_or_si128(equal, _mm_cmpeq_epi8(chunk, wanted[i]));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(equal));
  };
  for (; at + 16 <= end; at += 16) {
    if (const unsigned hits = hitsAt(at); hits != 0) {
      return at + static_cast<std::size_t>(std::countr_zero(hits));
    }
  }
  // The rest in one look that ends at `end`, when the text reaches back far enough.
  if (at < end && end >= 16) {
    const std::size_t from = end - 16;
    const unsigned hits = hitsAt(from) & ~((1u << (at - from)) - 1u);
    return hits != 0 ? from + static_cast<std::size_t>(std::countr_zero(hits)) : end;
  }
#endif
  for (; at < end; ++at) {
    for (std::size_t i = 0; i < Count; ++i) {
      if (bytes[at] == starts[i]) {
        return at;
      }
    }
  }
  return end;
}

// Compares folded on the fly, so that no cell is copied. A scan looks for the bytes of the
// anchor, the pattern's rarest letter, and compares the whole pattern around each.
template <std::size_t Count>
bool ContainsFolded(std::string_view text, std::string_view folded, const unsigned char* fold,
                    const unsigned char* starts, std::size_t anchor) {
  if (folded.size() > text.size()) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* pattern = reinterpret_cast<const unsigned char*>(folded.data());
  const std::size_t last = text.size() - folded.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if constexpr (Count > 0) {
      const std::size_t found = NextStart<Count>(bytes, at + anchor, last + anchor + 1, starts);
      if (found > last + anchor) {
        return false;
      }
      at = found - anchor;
    } else if (fold[bytes[at]] != pattern[0]) {
      continue;
    }
    std::size_t i = 0;
    while (i < folded.size() && fold[bytes[at + i]] == pattern[i]) {
      ++i;
    }
    if (i == folded.size()) {
      return true;
    }
  }
  return false;
}

// How often a folded byte stands in Russian and English texts, higher for more often: a blank,
// then the letters by their frequency; other signs and digits are rarer than any letter.
int Commonness(unsigned char folded) {
  // о е а и н т с р в л к м д п у я ы ь г з б ч й х ж ш ю ц щ э ф ъ, in code page 1251
  static constexpr unsigned char kCyrillic[] = {0xEE, 0xE5, 0xE0, 0xE8, 0xED, 0xF2, 0xF1, 0xF0, 0xE2, 0xEB, 0xEA,
                                                0xEC, 0xE4, 0xEF, 0xF3, 0xFF, 0xFB, 0xFC, 0xE3, 0xE7, 0xE1, 0xF7,
                                                0xE9, 0xF5, 0xE6, 0xF8, 0xFE, 0xF6, 0xF9, 0xFD, 0xF4, 0xFA};
  static constexpr std::string_view kLatin = "etaoinsrhldcumfpgwybvkxjqz";
  if (folded == ' ') {
    return 100;
  }
  for (std::size_t i = 0; i < sizeof kCyrillic; ++i) {
    if (kCyrillic[i] == folded) {
      return 99 - static_cast<int>(i);
    }
  }
  if (const std::size_t at = kLatin.find(static_cast<char>(folded)); at != std::string_view::npos) {
    return 60 - static_cast<int>(at);
  }
  return 0;
}

}  // namespace

std::size_t RarestByteAt(std::string_view folded) {
  std::size_t rarest = 0;
  for (std::size_t at = 1; at < folded.size(); ++at) {
    if (Commonness(static_cast<unsigned char>(folded[at])) < Commonness(static_cast<unsigned char>(folded[rarest]))) {
      rarest = at;
    }
  }
  return rarest;
}

FoldedPattern::FoldedPattern(std::string_view pattern, const unsigned char* fold)
    : m_folded(pattern), m_fold(fold), m_hasZero(pattern.find('\0') != std::string_view::npos) {
  if (fold == nullptr || m_folded.empty()) {
    return;
  }
  for (char& c : m_folded) {
    c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
  }
  m_anchor = RarestByteAt(m_folded);
  int found = 0;
  for (int c = 0; c < 256; ++c) {
    if (fold[c] == static_cast<unsigned char>(m_folded[m_anchor])) {
      if (found < 4) {
        m_starts[found] = static_cast<unsigned char>(c);
      }
      ++found;
    }
  }
  // More would cost more compares than a look at one byte at a time.
  m_startCount = found <= 4 ? found : 0;
  if (m_startCount == 0) {
    m_anchor = 0;
  }
  for (int i = found; i < 2 && m_startCount > 0; ++i) {
    m_starts[i] = m_starts[0];
  }
  if (m_startCount == 3) {
    m_starts[3] = m_starts[0];
  }
}

bool FoldedPattern::inText(std::string_view text) const {
  if (m_folded.empty()) {
    return true;
  }
  if (m_fold == nullptr) {
    return text.find(m_folded) != std::string_view::npos;
  }
  switch (m_startCount) {
    case 1:
    case 2:
      return ContainsFolded<2>(text, m_folded, m_fold, m_starts, m_anchor);
    case 3:
    case 4:
      return ContainsFolded<4>(text, m_folded, m_fold, m_starts, m_anchor);
    default:
      return ContainsFolded<0>(text, m_folded, m_fold, m_starts, 0);
  }
}

ItemMatcher::ItemMatcher(const ListRowModel& rows, int columnCount, std::string_view pattern,
                         const unsigned char* fold)
    : m_rows(rows),
      m_columnCount(columnCount),
      m_pattern(pattern, fold),
      m_sourceMatcher(rows.source().rowMatcher(columnCount, pattern, fold)) {}

ItemMatcher::~ItemMatcher() = default;
ItemMatcher::ItemMatcher(ItemMatcher&&) noexcept = default;

bool ItemMatcher::matches(std::int32_t item) const {
  if (m_sourceMatcher != nullptr) {
    return m_sourceMatcher->matches(item);
  }
  // A zero byte ends every cell of a row's views, and no pattern holds one, so no match
  // runs from one cell into the next.
  std::string_view parts[ListTextSource::kMaxRowParts];
  const std::size_t partCount =
      m_pattern.holdsZero()
          ? 0
          : m_rows.itemTexts(item, m_columnCount, std::span<std::string_view, ListTextSource::kMaxRowParts>(parts));
  if (partCount > 0) {
    for (std::size_t part = 0; part < partCount; ++part) {
      if (m_pattern.inText(parts[part])) {
        return true;
      }
    }
    return false;
  }
  for (int column = 0; column < m_columnCount; ++column) {
    if (m_pattern.inText(m_rows.textOfItem(item, column))) {
      return true;
    }
  }
  return false;
}

int FindRowContaining(const ListRowModel& rows, int columnCount, int start, std::string_view pattern,
                      bool matchCase, bool down) {
  if (rows.itemCount() == 0) {
    return -1;
  }
  const ItemMatcher wanted(rows, columnCount, pattern, matchCase ? nullptr : AnsiLowerTable());
  const int count = rows.itemCount();
  int row = start;
  // At most one look at every row, even when start is no row of the list.
  for (int examined = 0; examined < count; ++examined) {
    if (down) {
      row = (row + 1 >= count || row + 1 < 0) ? 0 : row + 1;
    } else {
      row = (row - 1 < 0 || row - 1 >= count) ? count - 1 : row - 1;
    }
    if (row == start) {
      return -1;
    }
    if (wanted.matches(rows.itemAt(row))) {
      return row;
    }
  }
  return -1;
}
