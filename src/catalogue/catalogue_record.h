#pragma once

#include <cstdint>
#include <string_view>

// One parsed record of the catalogue file. The texts are in the disc's code page (866) and look
// into the reader's buffer: they stay valid until the reader's next get() or release().
struct CatalogueRecord {
  std::string_view title;
  std::string_view author;
  std::string_view genre;
  std::string_view fileName;
  std::int32_t size = 0;
  std::int32_t disc = 0;
  std::int32_t isNew = 0;
};
