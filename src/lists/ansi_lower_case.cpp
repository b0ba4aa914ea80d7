/*
 * Lower-cases code page 1251 bytes through two 256-entry tables, each built on first use and kept
 * for the rest of the run, so the pointers handed out stay valid. The second table starts as a
 * copy of the first.
 */
#include "lists/ansi_lower_case.h"

#include "platform/codepage.h"

#include <QChar>

#include <array>

namespace {

// Derived from the code page's characters, so that no letter is forgotten.
std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> lower{};
  for (int byte = 0; byte < 256; ++byte) {
    lower[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(byte);
    const char16_t character = AnsiByteToUnicode(static_cast<unsigned char>(byte));
    const char16_t small = QChar(character).toLower().unicode();
    if (small == character) {
      continue;
    }
    // Looks for the byte that holds the small letter: 0xC0 (А) gives U+0430, found at 0xE0.
    // Without a match the byte keeps the identity set above.
    for (int other = 0; other < 256; ++other) {
      if (AnsiByteToUnicode(static_cast<unsigned char>(other)) == small) {
        lower[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(other);
        break;
      }
    }
  }
  return lower;
}

const std::array<unsigned char, 256>& LowerTable() {
  static const std::array<unsigned char, 256> table = MakeLowerTable();
  return table;
}

const std::array<unsigned char, 256>& LowerYoTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> lower = LowerTable();
    constexpr unsigned char kYe = 0xE5;  // е, ё and Ё in code page 1251
    constexpr unsigned char kYo = 0xB8;
    constexpr unsigned char kCapitalYo = 0xA8;
    // A look-up is a single step, so Ё, which the copied table maps to ё, needs its own entry.
    lower[kYo] = kYe;
    lower[kCapitalYo] = kYe;
    return lower;
  }();
  return table;
}

}  // namespace

unsigned char AnsiToLower(unsigned char c) { return LowerTable()[c]; }

const unsigned char* AnsiLowerTable() { return LowerTable().data(); }

std::string AnsiLowered(std::string_view text) {
  const std::array<unsigned char, 256>& lower = LowerTable();
  std::string result(text);
  for (char& c : result) {
    // Indexed through unsigned char, since Cyrillic bytes are negative where char is signed.
    c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
  }
  return result;
}

const unsigned char* AnsiLowerYoTable() { return LowerYoTable().data(); }
