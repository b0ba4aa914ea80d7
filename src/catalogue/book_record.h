#pragma once

#include <cstdint>
#include <string_view>

// One catalogue entry in memory. The texts are in code page 1251 and stay valid as long as the
// table that made them (the book table lives until the program ends). The numbers come first, so
// that a million records carry no padding between them and the texts.
struct BookRecord {
  std::int32_t recordIndex = 0;
  std::int32_t size = 0;
  std::int32_t disc = 0;      // 1 or 2, 0 for any disc
  std::int32_t isNew = 0;
  std::string_view title;
  std::string_view author;
  std::string_view genre;
  std::string_view fileName;  // base name of the book's archive
  std::string_view sizeText;  // "%d"
  std::string_view discText;  // "№%d", the numero sign of code page 1251
  std::string_view newText;   // "Да" for a new book, otherwise empty
};
