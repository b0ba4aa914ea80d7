#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The texts of one catalogue entry, in code page 1251.
struct BookTexts {
  std::string_view title;
  std::string_view author;
  std::string_view genre;
  std::string_view fileName;  // base name of the book's archive
  std::string_view sizeText;  // "%d"
  std::string_view discText;  // "№%d", the numero sign of code page 1251
};

// One catalogue entry in memory. The texts are in code page 1251 and stay valid as long as the
// table that made them (the book table lives until the program ends). They lie one after the
// other in one block, each zero-terminated, so that a record keeps only where the block starts
// and how long each text is: a million records are 32 MB, not four times that.
class BookRecord {
 public:
  std::int32_t recordIndex = 0;
  std::int32_t size = 0;
  std::int32_t disc = 0;   // 1 or 2, 0 for any disc
  std::int32_t isNew = 0;

  std::string_view title() const { return {m_texts, m_lengths[0]}; }
  std::string_view author() const { return text(1); }
  std::string_view genre() const { return text(2); }
  std::string_view fileName() const { return text(3); }
  std::string_view sizeText() const { return text(4); }
  std::string_view discText() const { return text(5); }
  // "Да" for a new book, otherwise empty.
  std::string_view newText() const;
  // The six texts above but the last, in their order, each followed by a zero byte but the last.
  std::string_view textBlock() const;

  // The block that texts() gives its size: every text and its terminating zero.
  static std::size_t BlockSize(const BookTexts& texts);
  // Copies the texts into block (BlockSize bytes) and points the record at them.
  void placeTexts(char* block, const BookTexts& texts);
  // For records made outside a table: the texts go into storage, which must then stay unchanged
  // while the record is used.
  void setTexts(std::string& storage, const BookTexts& texts);

 private:
  static constexpr int kTextCount = 6;
  std::string_view text(int t) const;

  const char* m_texts = "\0\0\0\0\0";
  // No field of the file is longer than 255 bytes, nor is any number's text.
  std::uint8_t m_lengths[kTextCount] = {};
};
