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

// The bytes that lower to a pattern's first byte, where a match may start. Most have two, a small
// and a capital letter (one for a digit or a sign), and then a scan can look at many bytes at once.
struct StartBytes {
  unsigned char first = 0;
  unsigned char second = 0;
  bool scannable = false;
};

StartBytes StartBytesOf(unsigned char loweredFirst, const unsigned char* lower) {
  StartBytes starts;
  int found = 0;
  for (int c = 0; c < 256; ++c) {
    if (lower[c] == loweredFirst) {
      (found == 0 ? starts.first : starts.second) = static_cast<unsigned char>(c);
      ++found;
    }
  }
  if (found == 1) {
    starts.second = starts.first;
  }
  starts.scannable = found == 1 || found == 2;
  return starts;
}

// The first place from `at` up to `end` that holds one of the start bytes, or end.
std::size_t NextStart(const unsigned char* bytes, std::size_t at, std::size_t end, const StartBytes& starts) {
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(static_cast<char>(starts.first));
  const __m128i second = _mm_set1_epi8(static_cast<char>(starts.second));
  for (; at + 16 <= end; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, first), _mm_cmpeq_epi8(chunk, second)));
    if (hits != 0) {
      return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
    }
  }
#endif
  for (; at < end; ++at) {
    if (bytes[at] == starts.first || bytes[at] == starts.second) {
      return at;
    }
  }
  return end;
}

// Compares lowercased on the fly, so that no cell is copied.
bool ContainsLowered(std::string_view text, std::string_view loweredPattern, const unsigned char* lower,
                     const StartBytes& starts = {}) {
  if (loweredPattern.size() > text.size()) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* pattern = reinterpret_cast<const unsigned char*>(loweredPattern.data());
  const std::size_t last = text.size() - loweredPattern.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (starts.scannable) {
      at = NextStart(bytes, at, last + 1, starts);
      if (at > last) {
        return false;
      }
    } else if (lower[bytes[at]] != pattern[0]) {
      continue;
    }
    std::size_t i = 1;
    while (i < loweredPattern.size() && lower[bytes[at + i]] == pattern[i]) {
      ++i;
    }
    if (i == loweredPattern.size()) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool TextContains(std::string_view text, std::string_view pattern, bool matchCase) {
  if (pattern.empty()) {
    return true;
  }
  if (matchCase) {
    return text.find(pattern) != std::string_view::npos;
  }
  return ContainsLowered(text, pattern, AnsiLowerTable());
}

int FindRowContaining(const ListRowModel& rows, int columnCount, int start, std::string_view pattern,
                      bool matchCase, bool down) {
  if (rows.itemCount() == 0) {
    return -1;
  }
  const std::unique_ptr<ListRowMatcher> matcher = rows.source().rowMatcher(columnCount, pattern, matchCase);
  const std::string folded = matchCase ? std::string(pattern) : AnsiLowered(pattern);
  const int count = rows.itemCount();
  const bool hasZero = pattern.find('\0') != std::string_view::npos;
  const unsigned char* lower = AnsiLowerTable();
  const StartBytes starts =
      matchCase || folded.empty() ? StartBytes() : StartBytesOf(static_cast<unsigned char>(folded[0]), lower);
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
    if (matcher != nullptr) {
      if (matcher->matches(rows.itemAt(row))) {
        return row;
      }
      continue;
    }
    // A zero byte ends every cell of a row's views, and no pattern holds one, so no match
    // runs from one cell into the next.
    std::string_view parts[ListTextSource::kMaxRowParts];
    const std::size_t partCount =
        hasZero ? 0 : rows.rowTexts(row, columnCount, std::span<std::string_view, ListTextSource::kMaxRowParts>(parts));
    if (partCount > 0) {
      for (std::size_t part = 0; part < partCount; ++part) {
        if ((folded.empty() || matchCase) ? parts[part].find(folded) != std::string_view::npos
                      : ContainsLowered(parts[part], folded, lower, starts)) {
          return row;
        }
      }
      continue;
    }
    for (int column = 0; column < columnCount; ++column) {
      if (TextContains(rows.itemText(row, column), folded, matchCase)) {
        return row;
      }
    }
  }
  return -1;
}
