// A book's bytes are outside input: read in each code page (and in the one the check finds) the
// text has a character per NextUtf8 step, or per byte, its characters are the ones the page
// gives, and a place moved to another reading and back is where it was.
#include "reading/decoded_book.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::size_t Utf8Steps(std::string_view text) {
  std::size_t steps = 0;
  for (std::size_t at = text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; at < text.size(); ++steps) {
    NextUtf8(text, at);
  }
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  const DecodedBook utf8 = DecodeBook(file, TextCodePage::Utf8);
  Check(utf8.text->size() == Utf8Steps(*file));
  for (const std::optional<TextCodePage> page :
       {std::optional<TextCodePage>(), std::optional(TextCodePage::Dos866), std::optional(TextCodePage::Koi8R),
        std::optional(TextCodePage::Windows1251)}) {
    const DecodedBook book = DecodeBook(file, page);
    Check(book.file == file);
    if (book.page != TextCodePage::Utf8) {
      Check(book.text == file);
      for (std::size_t i = 0; i < size; ++i) {
        Check((*book.characters)[data[i]] != 0 || data[i] == 0);
      }
    }
    // Every character of the UTF-8 reading is a byte of this one and back.
    for (std::size_t c = 0; c <= utf8.text->size(); c += 1 + c / 16) {
      Check(SameCharacterIn(book, SameCharacterIn(utf8, c, book), utf8) == c);
    }
  }
  return 0;
}
