/*
 * Scans the table row by row; the view returned points at literals and never dangles.
 */
#include "retrieval/genre_table.h"

#include "platform/ascii_case.h"

std::optional<std::string_view> FindGenreDirectory(std::string_view genre) {
  for (const GenreEntry& entry : GenreTable) {
    if (EqualsIgnoringAsciiCase(entry.genre, genre)) {
      return entry.directory;
    }
  }
  return std::nullopt;
}
