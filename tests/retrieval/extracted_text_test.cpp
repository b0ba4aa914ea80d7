/*
 * Checks that text built up piece by piece keeps the bytes of the extracted file, with NUL turned
 * into a blank, and that it stops growing at the limit. Random input with a fixed seed for each
 * alphabet is appended in pieces of many sizes and compared with a simple byte-by-byte reference.
 */
#include "retrieval/extracted_text.h"

#include "platform/codepage.h"
#include "support/dbase_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// What the book text must hold for the file's bytes: the same bytes, with NUL as a blank.
std::string Reference(std::string oem) {
  for (char& c : oem) {
    if (c == '\0') {
      c = ' ';
    }
  }
  return oem;
}

// Bytes drawn from an alphabet, so that long stretches of letters alternate with signs that need
// the table at every position of a 64-byte run.
std::string Draw(const std::string& alphabet, std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string bytes(length, '\0');
  for (char& c : bytes) {
    c = alphabet[pick(random)];
  }
  return bytes;
}

// Both ends are included. The counter is an int, so a span up to 0xFF ends; an 8-bit counter would
// wrap around and never pass it.
std::string Span(int first, int last) {
  std::string bytes;
  for (int b = first; b <= last; ++b) {
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

TEST(ExtractedText, AppendedPiecesKeepTheFileBytesButNulWhateverTheirBytesAndSizes) {
  struct Case {
    const char* name;
    std::string alphabet;
  };
  const std::string letters = Span(0x80, 0xAF) + Span(0xE0, 0xEF) + " .,\r\n";
  const std::vector<Case> cases = {
      {"ASCII only", Span(0x20, 0x7E)},
      {"Cyrillic letters and ASCII", letters + Span(0x41, 0x5A)},
      {"letters with NULs", letters + std::string(1, '\0')},
      {"letters with Ё and box drawing now and then", letters + letters + letters + "\xF0\xF1\xB3\xC4\xCD"},
      {"every byte", Span(0x00, 0xFF)},
  };
  // Sizes just below, at and above 64 put the piece borders on both sides of a full run. One round
  // takes 74,492 bytes, so 150,000 bytes give two full rounds and a third that ends with a piece
  // of 620.
  const std::size_t kPieceSizes[] = {1, 3, 63, 64, 65, 200, 4096, 70000};
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string oem = Draw(c.alphabet, 150'000, seed++);
    std::string text;
    std::size_t offset = 0;
    for (std::size_t i = 0; offset < oem.size(); ++i) {
      const std::size_t size = std::min(kPieceSizes[i % std::size(kPieceSizes)], oem.size() - offset);
      EXPECT_EQ(AppendToExtractedText(text, reinterpret_cast<const unsigned char*>(oem.data() + offset), size), size);
      offset += size;
    }
    EXPECT_EQ(text, Reference(oem));
  }
}

TEST(ExtractedText, APieceIsCutWhereTheTextReachesTheLimit) {
  const std::string oem = Utf8ToOem("Конец");
  std::string text(kExtractedTextLimit - 2, ' ');
  EXPECT_FALSE(ExtractedTextIsFull(text));
  // The OEM code page has one byte for each letter, so two free places take the first two of five
  // letters. The return value is the number of bytes taken, which tells the caller that the piece
  // was cut.
  EXPECT_EQ(AppendToExtractedText(text, reinterpret_cast<const unsigned char*>(oem.data()), oem.size()), 2u);
  EXPECT_TRUE(ExtractedTextIsFull(text));
  EXPECT_EQ(text.substr(kExtractedTextLimit - 2), Utf8ToOem("Ко"));
  EXPECT_EQ(AppendToExtractedText(text, reinterpret_cast<const unsigned char*>(oem.data()), oem.size()), 0u);
  EXPECT_EQ(text.size(), kExtractedTextLimit);
}

}  // namespace
