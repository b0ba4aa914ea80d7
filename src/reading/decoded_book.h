#pragma once

#include "reading/code_page.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// The character that each byte of a book's text stands for.
using CharacterTable = std::array<char16_t, 256>;

// A single-byte page's characters: ASCII as it is, a byte the page does not define as U+FFFD.
// For UTF-8 only ASCII stands for itself.
const CharacterTable& PageCharacters(TextCodePage page);
std::shared_ptr<const CharacterTable> SharedPageCharacters(TextCodePage page);

// A book's text as the reader sees it, one byte a character. In a single-byte page the text is
// the file's bytes themselves; in UTF-8 it holds a byte per code point (after a byte order mark)
// of a table made for the book, so that a character's offset counts the file's characters either
// way.
struct DecodedBook {
  std::shared_ptr<const std::string> file;  // the bytes as extracted
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const CharacterTable> characters;
  TextCodePage page = TextCodePage::Dos866;
};

// The book read in the page given, or (none given) in the page that the check finds, the
// catalogue's 866 being the stated one.
DecodedBook DecodeBook(std::shared_ptr<const std::string> file, std::optional<TextCodePage> page);

// The same place of the file in another reading of it: the character that begins at the same
// byte, or the next one.
std::size_t SameCharacterIn(const DecodedBook& from, std::size_t character, const DecodedBook& to);

// What a UTF-8 book keeps of its characters: the 128 commonest beyond ASCII; the others show as
// U+FFFD.
inline constexpr std::size_t kBookTableCharacters = 128;
