#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

// The code pages a Russian text of the DOS era comes in.
enum class TextCodePage : std::uint8_t { Dos866, Koi8R, Windows1251, Utf8 };
inline constexpr std::size_t kTextCodePages = 4;

const char* CodePageName(TextCodePage page);

// What the check found in a text. Each page's score is the log-likelihood of the text under the
// letter-pair model read in that page, in sixteenths of a nat; it means something only beside
// the other pages' scores for the same text. UTF-8 scores 0 where its bytes rule it out.
struct CodePageVerdict {
  // The page to show the text in: the stated one, unless another is likelier by a clear margin
  // or the stated one cannot be right.
  TextCodePage chosen = TextCodePage::Dos866;
  // The likeliest page of those that the text's bytes leave possible.
  TextCodePage likeliest = TextCodePage::Dos866;
  bool byteOrderMark = false;  // a UTF-8 one: it decides, and it is not part of the text
  std::array<bool, kTextCodePages> possible{};
  std::array<std::int64_t, kTextCodePages> score{};
};

// How much likelier (sixteenths of a nat) another page must be to overrule the stated one.
inline constexpr std::int64_t kClearMargin = 8 * 16;

// Checks the text's bytes: a byte order mark decides; bytes that a page does not define (or
// broken UTF-8) rule it out; the letter-pair model chooses among the rest. It reads the whole
// text for the bytes and a sample of at most kCheckSample bytes, spread over it, for the model.
inline constexpr std::size_t kCheckSample = 256 * 1024;
CodePageVerdict CheckCodePage(std::string_view text, TextCodePage stated = TextCodePage::Dos866);

// What the check counts of a text that it finds valid UTF-8, for the text's decoding: where it cut
// the text into pieces (offsets from 0 to its size), and for each piece how often each character
// beyond ASCII came (0x10000 counts; one beyond U+FFFF counts as U+FFFD) and how many characters
// it holds. Empty for any other text, and for one that a byte order mark decided.
struct Utf8Census {
  std::vector<std::size_t> cuts;
  std::vector<std::vector<std::uint32_t>> counts;
  std::vector<std::size_t> characters;
};
CodePageVerdict CheckCodePage(std::string_view text, TextCodePage stated, Utf8Census* census);

// The character that a byte stands for in one of the single-byte pages (U+0000 where the page
// defines none).
char16_t ByteToUnicode(TextCodePage page, unsigned char byte);

// The text in UTF-8. A single-byte page's undefined bytes and broken UTF-8 become U+FFFD.
std::string ToUtf8(std::string_view text, TextCodePage page);
// The reverse for the single-byte pages; characters the page lacks become '?'. For UTF-8 it
// gives the text as it is.
std::string FromUtf8(std::string_view utf8, TextCodePage page);

// Decodes the UTF-8 character at text[at], moving at past it; a broken sequence gives U+FFFD
// and moves one byte.
char32_t NextUtf8(std::string_view text, std::size_t& at);

// The first byte at or after at that is not ASCII (the text's size when there is none), found
// eight bytes at a time.
std::size_t SkipAscii(std::string_view text, std::size_t at);

// Where to cut a text into about that many pieces of a size, each beginning where NextUtf8 steps
// begin (at a byte that continues no UTF-8 sequence): offsets from 0 to the text's size.
std::vector<std::size_t> CharacterPieces(std::string_view text, std::size_t pieces);
