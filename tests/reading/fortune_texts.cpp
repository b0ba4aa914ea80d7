/*
 * Picks every second plain file of the fortune folder in name order, reads each whole as raw
 * bytes, and separately capitalizes UTF-8 text one character at a time.
 */
#include "reading/fortune_texts.h"

#include "reading/code_page.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
constexpr const char* kFortuneFolder = "/usr/share/games/fortunes/ru";
}

std::vector<std::string> HeldOutFortuneTexts() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error code a missing folder throws nothing and yields no entries, so the result is
  // empty.
  for (const auto& entry : std::filesystem::directory_iterator(kFortuneFolder, error)) {
    if (entry.is_regular_file() && !entry.is_symlink() && entry.path().extension() != ".dat") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  std::vector<std::string> texts;
  // Of files 0 to 4 this takes 1 and 3.
  for (std::size_t i = 1; i < files.size(); i += 2) {
    std::ifstream in(files[i], std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

std::string UpperCaseUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = NextUtf8(text, at);
    // ё lies outside а to я, so it needs a case of its own.
    if (c >= U'а' && c <= U'я') {
      c -= 0x20;
    } else if (c == U'ё') {
      c = U'Ё';
    } else if (c >= 'a' && c <= 'z') {
      c -= 0x20;
    }
    AppendUtf8(out, c);
  }
  return out;
}
