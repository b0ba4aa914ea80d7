#include "reading/decoded_book.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

CharacterTable MakePageCharacters(TextCodePage page) {
  CharacterTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t c = ByteToUnicode(page, static_cast<unsigned char>(byte));
    table[static_cast<std::size_t>(byte)] = byte < 0x80 ? static_cast<char16_t>(byte) : c != 0 ? c : kReplacement;
  }
  return table;
}

std::size_t ByteOrderMarkLength(std::string_view file) {
  return file.size() >= 3 && std::memcmp(file.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// The characters beyond U+FFFF have no byte of their own: they and broken bytes show as U+FFFD.
char16_t NextShownUtf8(std::string_view file, std::size_t& at) {
  const char32_t c = NextUtf8(file, at);
  return c > 0xFFFF ? kReplacement : static_cast<char16_t>(c);
}

DecodedBook DecodeUtf8(std::shared_ptr<const std::string> file) {
  const std::string_view bytes(*file);
  const std::size_t from = ByteOrderMarkLength(bytes);
  std::vector<std::uint32_t> counts(0x10000, 0);
  for (std::size_t at = from; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    ++counts[NextShownUtf8(bytes, at)];
  }
  std::vector<char16_t> used;
  for (std::size_t c = 0x80; c < counts.size(); ++c) {
    if (counts[c] > 0) {
      used.push_back(static_cast<char16_t>(c));
    }
  }
  std::stable_sort(used.begin(), used.end(), [&](char16_t a, char16_t b) { return counts[a] > counts[b]; });
  if (used.size() > kBookTableCharacters) {
    // The commonest ones and U+FFFD for the rest.
    used.resize(kBookTableCharacters - 1);
    if (std::find(used.begin(), used.end(), kReplacement) == used.end()) {
      used.push_back(kReplacement);
    } else {
      used.push_back(0);  // U+FFFD is there already; the last slot stays unused
    }
  }
  auto table = std::make_shared<CharacterTable>(PageCharacters(TextCodePage::Utf8));
  std::vector<unsigned char> byteOf(0x10000, 0);
  for (std::size_t slot = 0; slot < used.size(); ++slot) {
    (*table)[0x80 + slot] = used[slot] == 0 ? kReplacement : used[slot];
    if (used[slot] != 0) {
      byteOf[used[slot]] = static_cast<unsigned char>(0x80 + slot);
    }
  }
  const auto replacement = std::find(table->begin() + 0x80, table->end(), kReplacement);
  const auto replacementByte = static_cast<unsigned char>(replacement - table->begin());
  auto text = std::make_shared<std::string>();
  text->reserve(bytes.size() - from);
  for (std::size_t at = from; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      text->push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    const unsigned char byte = byteOf[NextShownUtf8(bytes, at)];
    text->push_back(static_cast<char>(byte != 0 ? byte : replacementByte));
  }
  DecodedBook book;
  book.file = std::move(file);
  book.text = std::move(text);
  book.characters = std::move(table);
  book.page = TextCodePage::Utf8;
  return book;
}

// The byte of the file where a character of its UTF-8 reading begins.
std::size_t Utf8ByteOf(std::string_view file, std::size_t character) {
  std::size_t at = ByteOrderMarkLength(file);
  for (std::size_t k = 0; k < character && at < file.size(); ++k) {
    NextUtf8(file, at);
  }
  return at;
}

std::size_t Utf8CharacterAt(std::string_view file, std::size_t byte) {
  std::size_t at = ByteOrderMarkLength(file);
  std::size_t character = 0;
  while (at < byte && at < file.size()) {
    NextUtf8(file, at);
    ++character;
  }
  return character;
}

}  // namespace

const CharacterTable& PageCharacters(TextCodePage page) {
  static const std::array<CharacterTable, kTextCodePages> tables = [] {
    std::array<CharacterTable, kTextCodePages> made{};
    for (std::size_t p = 0; p < kTextCodePages; ++p) {
      made[p] = MakePageCharacters(static_cast<TextCodePage>(p));
    }
    return made;
  }();
  return tables[static_cast<std::size_t>(page)];
}

std::shared_ptr<const CharacterTable> SharedPageCharacters(TextCodePage page) {
  static const std::array<std::shared_ptr<const CharacterTable>, kTextCodePages> shared = [] {
    std::array<std::shared_ptr<const CharacterTable>, kTextCodePages> made;
    for (std::size_t p = 0; p < kTextCodePages; ++p) {
      made[p] = std::shared_ptr<const CharacterTable>(&PageCharacters(static_cast<TextCodePage>(p)),
                                                      [](const CharacterTable*) {});
    }
    return made;
  }();
  return shared[static_cast<std::size_t>(page)];
}

DecodedBook DecodeBook(std::shared_ptr<const std::string> file, std::optional<TextCodePage> page) {
  if (file == nullptr) {
    file = std::make_shared<const std::string>();
  }
  const TextCodePage chosen = page ? *page : CheckCodePage(*file, TextCodePage::Dos866).chosen;
  if (chosen == TextCodePage::Utf8) {
    return DecodeUtf8(std::move(file));
  }
  DecodedBook book;
  book.text = file;
  book.file = std::move(file);
  book.characters = SharedPageCharacters(chosen);
  book.page = chosen;
  return book;
}

std::size_t SameCharacterIn(const DecodedBook& from, std::size_t character, const DecodedBook& to) {
  if (from.page != TextCodePage::Utf8 && to.page != TextCodePage::Utf8) {
    return character;
  }
  const std::string_view file = from.file ? std::string_view(*from.file) : std::string_view();
  const std::size_t byte = from.page == TextCodePage::Utf8 ? Utf8ByteOf(file, character) : character;
  return to.page == TextCodePage::Utf8 ? Utf8CharacterAt(file, byte) : byte;
}
