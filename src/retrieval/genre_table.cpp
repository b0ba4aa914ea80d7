#include "retrieval/genre_table.h"

#include <algorithm>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFoldingAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace

std::optional<std::string_view> FindGenreDirectory(std::string_view genre) {
  for (const GenreEntry& entry : GenreTable) {
    if (EqualFoldingAscii(entry.genre, genre)) {
      return entry.directory;
    }
  }
  return std::nullopt;
}
