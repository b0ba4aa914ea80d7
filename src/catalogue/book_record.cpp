/*
 * Packs six texts into one block and finds them again from their lengths alone. placeTexts()
 * writes the block and the lengths, which text() adds up, so the order there must match the
 * indices the getters use. The record only points at the block and never frees it.
 */
#include "catalogue/book_record.h"

#include <cassert>

namespace {

constexpr std::string_view kYes = "\xC4\xE0";  // "Да" in code page 1251
constexpr std::string_view kNo = "";           // empty, yet zero-terminated like every other text

}  // namespace

std::string_view BookRecord::newText() const { return isNew != 0 ? kYes : kNo; }

std::string_view BookRecord::text(int t) const {
  // Each text follows the one before it and its zero.
  std::size_t offset = 0;
  // With lengths 5 and 3 before it, text 2 starts at 5 + 1 + 3 + 1 = 10.
  for (int before = 0; before < t; ++before) {
    offset += m_lengths[before] + 1u;
  }
  return {m_texts + offset, m_lengths[t]};
}

std::string_view BookRecord::textBlock() const {
  const std::string_view last = discText();
  return {m_texts, static_cast<std::size_t>(last.data() + last.size() - m_texts)};
}

std::size_t BookRecord::BlockSize(const BookTexts& texts) {
  return texts.title.size() + texts.author.size() + texts.genre.size() + texts.fileName.size() +
         texts.sizeText.size() + texts.discText.size() + kTextCount;
}

void BookRecord::placeTexts(char* block, const BookTexts& texts) {
  const std::string_view all[kTextCount] = {texts.title,    texts.author,   texts.genre,
                                            texts.fileName, texts.sizeText, texts.discText};
  m_texts = block;
  for (int t = 0; t < kTextCount; ++t) {
    assert(all[t].size() <= 255);
    all[t].copy(block, all[t].size());
    block[all[t].size()] = '\0';
    block += all[t].size() + 1;
    m_lengths[t] = static_cast<std::uint8_t>(all[t].size());
  }
}

void BookRecord::setTexts(std::string& storage, const BookTexts& texts) {
  // Sized before data() is taken, since growing the string can move its bytes.
  storage.assign(BlockSize(texts), '\0');
  placeTexts(storage.data(), texts);
}
