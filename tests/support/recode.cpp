/*
 * Converts a text through iconv in pieces of up to 4096 output bytes and puts a '?' wherever iconv
 * stops at input it cannot convert. An empty text still opens the converter, so an unknown
 * encoding gives nothing even then.
 */
#include "support/recode.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

std::optional<std::string> Recode(const std::string& text, const char* from, const char* to) {
  iconv_t converter = ::iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
  std::string result;
  result.reserve(text.size());
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char buffer[4096];
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    result.append(buffer, static_cast<std::size_t>(out - buffer));
    // E2BIG only means that the buffer is full: iconv has already moved `in` and `inLeft` past
    // what it converted, so the next round goes on from there with an empty buffer.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Skip the character that has no place (all its UTF-8 bytes) and mark it.
      result.push_back('?');
      // The first byte goes without a test, so each failure moves the input on and the loop ends.
      // A two-byte UTF-8 letter gives one '?'; with other source encodings each byte is skipped
      // alone.
      do {
        ++in;
        --inLeft;
      } while (fromUtf8 && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  ::iconv_close(converter);
  return result;
}
