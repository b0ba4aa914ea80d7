#include "reading/decoded_book.h"

#include "reading/in_parallel.h"

#include <algorithm>
#include <cstring>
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

// Hands each character of the file beyond ASCII to the visitor, and each run of ASCII bytes to
// the other, eight bytes at a time; the two-byte sequences of Cyrillic without a call.
template <typename Ascii, typename Other>
void ForEachCharacter(std::string_view bytes, Ascii&& ascii, Other&& other) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t from = i;
    i = SkipAscii(bytes, i);
    if (i > from) {
      ascii(bytes.data() + from, i - from);
    }
    if (i >= n) {
      break;
    }
    const unsigned char lead = p[i];
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      other(static_cast<char16_t>(((lead & 0x1F) << 6) | (p[i + 1] & 0x3F)));
      i += 2;
    } else {
      other(NextShownUtf8(bytes, i));
    }
  }
}

// The characters of a UTF-8 text (after its byte order mark) counted in pieces on every
// processor, each piece's own, as the code page check counts those of a valid text.
Utf8Census CountUtf8(std::string_view bytes) {
  Utf8Census census;
  census.cuts = CharacterPieces(bytes, ParallelPieces(bytes.size(), 1024 * 1024));
  const std::size_t pieces = census.cuts.size() - 1;
  census.counts.resize(pieces);
  census.characters.resize(pieces);
  InParallel(pieces, [&](std::size_t k) {
    std::vector<std::uint32_t>& counted = census.counts[k];
    counted.assign(0x10000, 0);
    std::size_t length = 0;
    ForEachCharacter(
        bytes.substr(census.cuts[k], census.cuts[k + 1] - census.cuts[k]),
        [&](const char*, std::size_t run) { length += run; },
        [&](char16_t c) {
          ++counted[c];
          ++length;
        });
    census.characters[k] = length;
  });
  return census;
}

// Written in the census's pieces on every processor, each piece its own characters.
DecodedBook DecodeUtf8(std::shared_ptr<const std::string> file, Utf8Census census) {
  const std::string_view bytes = std::string_view(*file).substr(ByteOrderMarkLength(*file));
  if (census.cuts.empty()) {
    census = CountUtf8(bytes);
  }
  const std::vector<std::size_t>& cuts = census.cuts;
  const std::size_t pieces = cuts.size() - 1;
  std::vector<std::size_t> lengths(pieces + 1, 0);
  std::vector<std::uint32_t> counts(0x10000, 0);
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::vector<std::uint32_t>& counted = census.counts[k];
    for (std::size_t c = 0; c < counts.size(); ++c) {
      counts[c] += counted[c];
    }
    lengths[k + 1] = lengths[k] + census.characters[k];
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
    }
  }
  auto table = std::make_shared<CharacterTable>(PageCharacters(TextCodePage::Utf8));
  // Every character beyond ASCII that has no byte of its own shows as U+FFFD.
  std::vector<unsigned char> byteOf(0x10000, 0);
  for (std::size_t c = 0; c < 0x80; ++c) {
    byteOf[c] = static_cast<unsigned char>(c);
  }
  // A free byte, or the one of U+FFFD among the book's own (with all 128 taken none is needed).
  auto replacementByte = static_cast<unsigned char>(used.size() < kBookTableCharacters ? 0x80 + used.size() : 0xFF);
  for (std::size_t slot = 0; slot < used.size(); ++slot) {
    const auto byte = static_cast<unsigned char>(0x80 + slot);
    (*table)[byte] = used[slot];
    byteOf[used[slot]] = byte;
    if (used[slot] == kReplacement) {
      replacementByte = byte;
    }
  }
  for (std::size_t c = 0x80; c < byteOf.size(); ++c) {
    byteOf[c] = byteOf[c] != 0 ? byteOf[c] : replacementByte;
  }
  auto text = std::make_shared<std::string>(lengths[pieces], '\0');
  InParallel(pieces, [&](std::size_t k) {
    char* out = text->data() + lengths[k];
    ForEachCharacter(
        bytes.substr(cuts[k], cuts[k + 1] - cuts[k]),
        [&](const char* run, std::size_t size) {
          std::memcpy(out, run, size);
          out += size;
        },
        [&](char16_t c) { *out++ = static_cast<char>(byteOf[c]); });
  });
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
  // The check counts a valid UTF-8 text's characters as it reads it: the decoding need not.
  Utf8Census census;
  const TextCodePage chosen = page ? *page : CheckCodePage(*file, TextCodePage::Dos866, &census).chosen;
  if (chosen == TextCodePage::Utf8) {
    return DecodeUtf8(std::move(file), std::move(census));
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
