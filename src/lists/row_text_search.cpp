#include "lists/row_text_search.h"

#include "lists/ansi_lower_case.h"
#include "lists/list_row_model.h"
#include "lists/list_text_source.h"

#include <cstring>

namespace {

// Compares lowercased on the fly, so that no cell is copied.
bool ContainsLowered(std::string_view text, std::string_view loweredPattern, const unsigned char* lower) {
  if (loweredPattern.size() > text.size()) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* pattern = reinterpret_cast<const unsigned char*>(loweredPattern.data());
  const std::size_t last = text.size() - loweredPattern.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (lower[bytes[at]] != pattern[0]) {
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
  const std::string folded = matchCase ? std::string(pattern) : AnsiLowered(pattern);
  const int count = rows.itemCount();
  const bool hasZero = pattern.find('\0') != std::string_view::npos;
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
    // A zero byte ends every cell of a row's views, and no pattern holds one, so no match
    // runs from one cell into the next.
    std::string_view parts[ListTextSource::kMaxRowParts];
    const std::size_t partCount =
        hasZero ? 0 : rows.rowTexts(row, columnCount, std::span<std::string_view, ListTextSource::kMaxRowParts>(parts));
    if (partCount > 0) {
      for (std::size_t part = 0; part < partCount; ++part) {
        if (TextContains(parts[part], folded, matchCase)) {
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
