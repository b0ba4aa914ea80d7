#pragma once

#include <array>
#include <optional>
#include <string_view>

// One genre as the catalogue names it (code page 1251, as the book table holds it) and the folder
// under "RUSSIAN" on the disc that holds its books.
struct GenreEntry {
  std::string_view genre;
  std::string_view directory;
};

inline constexpr std::size_t kGenreCount = 39;

// In search order: the first row that matches wins.
extern const std::array<GenreEntry, kGenreCount> GenreTable;

// The directory of the first row whose genre equals the text; only the ASCII letters A to Z fold
// to their small letters, every other byte must be identical.
std::optional<std::string_view> FindGenreDirectory(std::string_view genre);
