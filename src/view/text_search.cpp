/*
 * Finds byte strings in a book's text and converts between UTF-16 and the bytes of a character
 * table. ByteOf inverts a table, and both ClassesOf and EncodeIn look characters up in that
 * inverse. FindInText compares bytes through the classes it is given, so the text, the sought
 * bytes and the classes must belong to the same table. Its results are byte offsets, with the end
 * one past the last byte.
 */
#include "view/text_search.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// The byte of each character of a table (the first of equals).
std::array<int, 0x10000> ByteOf(const CharacterTable& characters) {
  // Indexed by any char16_t, so lookups need no range check; -1 marks a character that no byte
  // stands for.
  std::array<int, 0x10000> byteOf;
  byteOf.fill(-1);
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t unicode = characters[static_cast<std::size_t>(byte)];
    if (byteOf[unicode] < 0) {
      byteOf[unicode] = byte;
    }
  }
  return byteOf;
}

bool MatchesAt(std::string_view text, std::size_t at, std::string_view what, bool matchCase,
               const CharacterClasses& classes) {
  if (matchCase) {
    // Reads what.size() bytes from at without a check: FindInText keeps at no later than
    // lastStart.
    return std::memcmp(text.data() + at, what.data(), what.size()) == 0;
  }
  const auto& lower = classes.lower;
  for (std::size_t i = 0; i < what.size(); ++i) {
    if (lower[static_cast<unsigned char>(text[at + i])] != lower[static_cast<unsigned char>(what[i])]) {
      return false;
    }
  }
  return true;
}

bool IsWholeWord(std::string_view text, std::size_t at, std::size_t length, const CharacterClasses& classes) {
  const auto& word = classes.wordChar;
  // Either end of the text counts as a word boundary, and the position tests come first so that no
  // byte outside the text is read.
  const bool letterBefore = at > 0 && word[static_cast<unsigned char>(text[at - 1])];
  const bool letterAfter = at + length < text.size() && word[static_cast<unsigned char>(text[at + length])];
  return !letterBefore && !letterAfter;
}

bool IsMatch(std::string_view text, std::size_t at, const TextSearch& search, const CharacterClasses& classes) {
  return MatchesAt(text, at, search.what, search.matchCase, classes) &&
         (!search.wholeWord || IsWholeWord(text, at, search.what.size(), classes));
}

}  // namespace

// Derived from the table's characters, so that Cyrillic, Latin and Ё fold alike.
CharacterClasses ClassesOf(const CharacterTable& characters) {
  CharacterClasses made;
  const auto byteOf = std::make_unique<std::array<int, 0x10000>>(ByteOf(characters));
  for (int byte = 0; byte < 256; ++byte) {
    const QChar character(characters[static_cast<std::size_t>(byte)]);
    // A small letter that the table lacks leaves the byte as its own lower case. In 1251, 0xC0 (А)
    // gives 0xE0 (а).
    const int lowered = (*byteOf)[character.toLower().unicode()];
    made.lower[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(lowered >= 0 ? lowered : byte);
    made.wordChar[static_cast<std::size_t>(byte)] = character.isLetterOrNumber();
  }
  return made;
}

const CharacterClasses& AnsiClasses() {
  static const CharacterClasses classes = ClassesOf(PageCharacters(TextCodePage::Windows1251));
  return classes;
}

std::optional<std::string> EncodeIn(std::u16string_view text, const CharacterTable& characters, bool matchCase) {
  const auto byteOf = std::make_unique<std::array<int, 0x10000>>(ByteOf(characters));
  std::string bytes;
  bytes.reserve(text.size());
  for (const char16_t c : text) {
    int byte = (*byteOf)[c];
    // A book's own table may hold only one case of a letter.
    if (byte < 0 && !matchCase) {
      // A missing case is -1, so the larger value is the case that the table has, or still -1 when
      // it has neither.
      byte = std::max((*byteOf)[QChar(c).toLower().unicode()], (*byteOf)[QChar(c).toUpper().unicode()]);
    }
    // U+FFFD stands for what the table lacks: it finds nothing.
    if (byte < 0 || c == 0xFFFD) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::u16string DecodeFrom(std::string_view bytes, const CharacterTable& characters) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    text.push_back(characters[static_cast<unsigned char>(byte)]);
  }
  return text;
}

std::optional<TextMatch> FindInText(std::string_view text, const TextSearch& search, int from,
                                    const CharacterClasses& classes) {
  const std::size_t length = search.what.size();
  // The length test also keeps the unsigned subtraction below from wrapping.
  if (length == 0 || length > text.size()) {
    return std::nullopt;
  }
  const std::size_t lastStart = text.size() - length;
  // A negative from becomes 0 and one past the end becomes the text's size, from which a search
  // down finds nothing.
  const std::size_t origin = static_cast<std::size_t>(std::clamp<long long>(from, 0, static_cast<long long>(text.size())));
  const auto matchAt = [&](std::size_t at) {
    return TextMatch{static_cast<int>(at), static_cast<int>(at + length)};
  };
  if (search.down) {
    for (std::size_t at = origin; at <= lastStart; ++at) {
      if (IsMatch(text, at, search, classes)) {
        return matchAt(at);
      }
    }
    return std::nullopt;
  }
  // The test precedes the decrement, so the first place tried is one before the bound and 0 is
  // still tried without wrapping. With 10 bytes of text, 3 sought and from 10, the bound is 8 and
  // the first place is 7. A match may reach past from; just its start must lie before it.
  for (std::size_t at = std::min(origin, lastStart + 1); at-- > 0;) {
    if (IsMatch(text, at, search, classes)) {
      return matchAt(at);
    }
  }
  return std::nullopt;
}

bool IsWordByte(unsigned char byte, const CharacterClasses& classes) { return classes.wordChar[byte]; }

LastTextSearch& TheLastTextSearch() {
  static LastTextSearch last;
  return last;
}
