#pragma once

#include <cstdint>

// One row of a list window's column table; its position in the table is its column index.
struct ColumnSpec {
  const char* title;    // UTF-8
  std::int32_t format;  // kColumnFormatLeft, kColumnFormatRight or kColumnFormatCenter
  std::int32_t width;   // inserted with this, then replaced at once by the restored width
  std::int32_t numeric; // 1: decimal numbers, sorted by value; anything else: text
};

inline constexpr std::int32_t kColumnFormatLeft = 0;
inline constexpr std::int32_t kColumnFormatRight = 1;
inline constexpr std::int32_t kColumnFormatCenter = 2;
