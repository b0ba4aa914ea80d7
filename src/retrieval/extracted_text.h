#pragma once

#include <cstddef>
#include <string>

// The most characters a book view holds; a book's text never grows past it, so that an archive
// that unpacks to far more than any book cannot exhaust the memory.
inline constexpr std::size_t kExtractedTextLimit = 16'777'215;

// Appends a piece of code page 866 text to a book's text, converted to 1251, up to the limit; a
// NUL byte becomes a blank, so that the rest of its piece is not lost. Gives the number of
// characters appended.
std::size_t AppendOemToExtractedText(std::string& text, const unsigned char* oem, std::size_t size);

bool ExtractedTextIsFull(const std::string& text);
