#pragma once

#include <cstddef>
#include <string>

// The text of the book being opened, in code page 1251: emptied when an extraction starts, grown
// chunk by chunk while it runs, read whole by the new book view and emptied again after that.
extern std::string ExtractedText;

// The most characters a book view holds; the text never grows past it, so that an archive that
// unpacks to far more than any book cannot exhaust the memory.
inline constexpr std::size_t kExtractedTextLimit = 16'777'215;

// Appends a piece of code page 866 text, converted to 1251, up to the limit; a NUL byte becomes a
// blank, so that the rest of its piece is not lost. Gives the number of characters appended.
std::size_t AppendOemToExtractedText(const unsigned char* oem, std::size_t size);

bool ExtractedTextIsFull();
