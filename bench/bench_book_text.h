#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A book-like code page 1251 text of the given length: Russian words of 1 to 12 letters,
// punctuation now and then, paragraphs of about 80 words ending with CR LF. Made once per length.
std::shared_ptr<const std::string> BookText(std::size_t length);

// BookText of 16 MB hard-wrapped at 72 columns, paragraphs indented, as a DOS text is.
inline constexpr std::size_t kWrappedBookSize = 16 * 1024 * 1024;
const std::string& WrappedBook();
