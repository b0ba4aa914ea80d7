#pragma once

#include <cstdint>

// One parsed record of the catalogue file. The texts are zero-terminated, in the disc's code page
// (866), and stay owned by the reader that parsed them.
struct CatalogueRecord {
  const char* title = nullptr;
  const char* author = nullptr;
  const char* genre = nullptr;
  const char* fileName = nullptr;
  std::int32_t size = 0;
  std::int32_t disc = 0;
  std::int32_t isNew = 0;
};
