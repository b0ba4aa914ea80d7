/*
 * Sorts and folds code page 1251 bytes by two lookup tables built at compile time. The word table
 * is published as kIndexWordBytes for the header's inline test, while the fold table is reached
 * through FoldIndexByte(). AppendFoldedUtf8() folds each byte first and encodes the result.
 */
#include "search/word_folding.h"

#include "platform/codepage.h"

#include <array>

namespace {

struct ByteTables {
  std::array<bool, 256> word{};
  std::array<unsigned char, 256> fold{};
};

constexpr ByteTables kTables = [] {
  ByteTables t{};
  for (std::size_t i = 0; i < 256; ++i) {
    // Each byte starts as its own fold, so digits, signs and lower-case letters need no entry
    // below.
    t.fold[i] = static_cast<unsigned char>(i);
  }
  for (std::size_t c = '0'; c <= '9'; ++c) {
    t.word[c] = true;
  }
  for (std::size_t c = 'a'; c <= 'z'; ++c) {
    t.word[c] = true;
    t.word[c - 0x20] = true;
    t.fold[c - 0x20] = static_cast<unsigned char>(c);
  }
  // А..Я and а..я.
  for (std::size_t c = 0xE0; c <= 0xFF; ++c) {
    t.word[c] = true;
    t.word[c - 0x20] = true;
    t.fold[c - 0x20] = static_cast<unsigned char>(c);
  }
  // The other Cyrillic letters of 1251, upper case beside lower case.
  constexpr unsigned char kPairs[][2] = {
      {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
      {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
      {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
  for (const auto& pair : kPairs) {
    t.word[pair[0]] = true;
    t.word[pair[1]] = true;
    t.fold[pair[0]] = pair[1];
  }
  // Must follow the pairs, which send 0xA8 to 0xB8: folding is a single lookup, so both cases have
  // to point straight at 0xE5.
  t.fold[0xA8] = 0xE5;  // Ё
  t.fold[0xB8] = 0xE5;  // ё
  return t;
}();

}  // namespace

const std::array<bool, 256> kIndexWordBytes = kTables.word;

unsigned char FoldIndexByte(unsigned char ansi) { return kTables.fold[ansi]; }

void AppendFoldedUtf8(std::string_view ansiWord, std::string& out) {
  for (const char c : ansiWord) {
    const auto folded = FoldIndexByte(static_cast<unsigned char>(c));
    if (folded < 0x80) {
      out.push_back(static_cast<char>(folded));
      continue;
    }
    const char16_t u = AnsiByteToUnicode(folded);
    // Two bytes hold up to 0x7FF: е, U+0435, becomes D0 B5. Higher values take three.
    if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
}
