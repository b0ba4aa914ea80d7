#pragma once

#include <cstdint>

// The generated tables (tools/make-reading-tables writes code_page_tables.cpp).
namespace reading_tables {

// The characters of bytes 0x80..0xFF; 0 where the code page defines none.
extern const char16_t kDos866UpperHalf[128];
extern const char16_t kKoi8RUpperHalf[128];
extern const char16_t kWindows1251UpperHalf[128];

// The classes of the letter-pair model: a Russian letter, case-folded (1..33, а..я with ё after
// е), anything ASCII, any other character, box drawing and shading.
inline constexpr int kPairBoundary = 0;
inline constexpr int kPairOther = 34;
inline constexpr int kPairBox = 35;
inline constexpr int kPairClasses = 36;

// The natural log of P(next class | class), in sixteenths of a nat.
extern const std::int16_t kLetterPairLog[kPairClasses][kPairClasses];

}  // namespace reading_tables
