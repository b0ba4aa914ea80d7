#pragma once

#include <cstddef>
#include <string>

// The most bytes a book's text holds; a book's text never grows past it, so that an archive that
// unpacks to far more than any book cannot exhaust the memory.
inline constexpr std::size_t kExtractedTextLimit = 16'777'215;

// Appends a piece of a book's file to its text, up to the limit, byte for byte: the reader
// decodes it in the book's code page. A NUL byte becomes a blank, so that the rest of its piece
// is not lost. Gives the number of bytes appended.
std::size_t AppendToExtractedText(std::string& text, const unsigned char* bytes, std::size_t size);

bool ExtractedTextIsFull(const std::string& text);
