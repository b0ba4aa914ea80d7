#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes catalogues in the disc's layout: a dBase III table with the seven fields author (C 20),
// title (C 55), genre (C 10), size (N 8), fileName (C 8), disc (N 2) and isNew (N 1), header
// length 257, record length 105, and the end-of-file byte 0x1A.
struct CatalogueRow {
  // Texts as the disc holds them (code page 866), without padding; the writer pads character
  // fields with blanks on the right and numeric fields on the left. Longer texts are cut.
  std::string author;
  std::string title;
  std::string genre;
  std::string size;      // the field text, so that tests can write "12.5" or blanks
  std::string fileName;
  std::string disc;
  std::string isNew;
  char deletionFlag = ' ';
};

struct CatalogueFileOptions {
  std::optional<std::int16_t> headerLength;    // as written at offset 8; default 257
  std::optional<std::int16_t> recordLength;    // as written at offset 10; default 105
  std::optional<std::uint32_t> headerRecordCount;  // as written at offset 4; default the row count
  bool endOfFileByte = true;
};

std::vector<unsigned char> WriteCatalogue(const std::vector<CatalogueRow>& rows,
                                          const CatalogueFileOptions& options = {});

// A row from UTF-8 texts and numbers, converted to code page 866 the way the disc has them.
CatalogueRow MakeCatalogueRow(const std::string& authorUtf8, const std::string& titleUtf8,
                              const std::string& genreUtf8, std::int32_t size,
                              const std::string& fileName, std::int32_t disc, std::int32_t isNew);

// UTF-8 to code page 866 (characters that it lacks become '?').
std::string Utf8ToOem(const std::string& utf8);
