#include "retrieval/extracted_text.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kRunLength = 4 * sizeof(Block);

Block LoadBlock(const char* bytes) {
  Block block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

void StoreBlock(char* bytes, const Block& block) { std::memcpy(bytes, &block, sizeof block); }

// All ones in the lanes whose byte lies in [low, low + count), zero elsewhere.
Block InRange(const Block& bytes, unsigned char low, unsigned char count) {
  return (Block)((Block)(bytes - low) < count);
}

// The bytes that need the table: box drawing (B0..DF), Ё and the signs after it (F0..FF).
Block TableSigns(const Block& oem) { return InRange(oem, 0xB0, 0x30) | InRange(oem, 0xF0, 0x10); }

// ASCII stays, NUL becomes a blank, А..п (80..AF) move up by 0x40 and р..я (E0..EF) by 0x10.
Block ShiftLetters(const Block& oem) {
  return oem + (InRange(oem, 0x80, 0x30) & 0x40) + (InRange(oem, 0xE0, 0x10) & 0x10) + (InRange(oem, 0x00, 0x01) & 0x20);
}

// The shared code page conversion with the one change that the book text needs: NUL is a blank.
struct BookTextConversion {
  std::array<char, 256> table{};
  // Whether the letter shift below gives what the table gives for every byte it handles, so that
  // the two ways can never disagree.
  bool lettersAreShifted = true;

  BookTextConversion() {
    for (int oem = 0; oem < 256; ++oem) {
      table[static_cast<std::size_t>(oem)] = static_cast<char>(OemByteToAnsi(static_cast<unsigned char>(oem)));
    }
    table[0] = ' ';
    for (int first = 0; first < 256; first += static_cast<int>(sizeof(Block))) {
      Block oem;
      for (std::size_t lane = 0; lane < sizeof(Block); ++lane) {
        oem[lane] = static_cast<unsigned char>(first + static_cast<int>(lane));
      }
      const Block signs = TableSigns(oem);
      const Block shifted = ShiftLetters(oem);
      for (std::size_t lane = 0; lane < sizeof(Block); ++lane) {
        lettersAreShifted = lettersAreShifted && (signs[lane] != 0 || static_cast<char>(shifted[lane]) == table[oem[lane]]);
      }
    }
  }
};

const BookTextConversion& Conversion() {
  static const BookTextConversion conversion;
  return conversion;
}

// Converts 64 bytes at once where they are all ASCII or Cyrillic letters (nearly all of a book),
// through the table elsewhere.
void Convert(const char* oem, char* text, std::size_t count) {
  const BookTextConversion& conversion = Conversion();
  std::size_t i = 0;
  for (; conversion.lettersAreShifted && i + kRunLength <= count; i += kRunLength) {
    const Block a = LoadBlock(oem + i);
    const Block b = LoadBlock(oem + i + 16);
    const Block c = LoadBlock(oem + i + 32);
    const Block d = LoadBlock(oem + i + 48);
    const Block signs = TableSigns(a) | TableSigns(b) | TableSigns(c) | TableSigns(d);
    std::uint64_t halves[2];
    std::memcpy(halves, &signs, sizeof halves);
    if ((halves[0] | halves[1]) == 0) {
      StoreBlock(text + i, ShiftLetters(a));
      StoreBlock(text + i + 16, ShiftLetters(b));
      StoreBlock(text + i + 32, ShiftLetters(c));
      StoreBlock(text + i + 48, ShiftLetters(d));
    } else {
      for (std::size_t j = i; j < i + kRunLength; ++j) {
        text[j] = conversion.table[static_cast<unsigned char>(oem[j])];
      }
    }
  }
  for (; i < count; ++i) {
    text[i] = conversion.table[static_cast<unsigned char>(oem[i])];
  }
}

}  // namespace

std::size_t AppendOemToExtractedText(std::string& text, const unsigned char* oem, std::size_t size) {
  const std::size_t room = kExtractedTextLimit - std::min(text.size(), kExtractedTextLimit);
  const std::size_t count = std::min(size, room);
  // Through a small buffer that stays in the cache, so that the text itself is written only once.
  constexpr std::size_t kPieceLength = 4096;
  alignas(16) char piece[kPieceLength];
  for (std::size_t done = 0; done < count; done += kPieceLength) {
    const std::size_t length = std::min(kPieceLength, count - done);
    Convert(reinterpret_cast<const char*>(oem) + done, piece, length);
    text.append(piece, length);
  }
  return count;
}

bool ExtractedTextIsFull(const std::string& text) { return text.size() >= kExtractedTextLimit; }
