#include "reading/hyphenation.h"

#include "reading/code_page.h"

#include <hyphen.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The lower-case form of a Russian letter; ё counts as е, which the patterns know instead.
char32_t LowerRussian(char32_t c) {
  if (c >= U'А' && c <= U'Я') {
    return c + (U'а' - U'А');
  }
  if (c == U'Ё' || c == U'ё') {
    return U'е';
  }
  return c;
}

bool IsRussianLetter(char32_t c) { return (c >= U'а' && c <= U'я') || c == U'е'; }

// The charset named by a dictionary file's first line, as its letters are written.
enum class DictionaryCharset { Koi8R, Windows1251, Utf8, Unknown };

DictionaryCharset CharsetOf(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return DictionaryCharset::Unknown;
  }
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) {
    return DictionaryCharset::Unknown;
  }
  std::string name;
  for (const char c : std::string_view(line)) {
    if (c == '\r' || c == '\n' || c == ' ') {
      break;
    }
    name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (name == "KOI8-R") {
    return DictionaryCharset::Koi8R;
  }
  if (name == "UTF-8") {
    return DictionaryCharset::Utf8;
  }
  if (name == "CP1251" || name == "WINDOWS-1251" || name == "MICROSOFT-CP1251") {
    return DictionaryCharset::Windows1251;
  }
  return DictionaryCharset::Unknown;
}

}  // namespace

std::shared_ptr<const Hyphenation> Hyphenation::load(const std::string& path) {
  const DictionaryCharset charset = CharsetOf(path);
  if (charset == DictionaryCharset::Unknown) {
    return nullptr;
  }
  HyphenDict* dict = hnj_hyphen_load(path.c_str());
  if (dict == nullptr) {
    return nullptr;
  }
  std::array<std::uint32_t, 256> letters{};
  std::array<int, 0x10000> koi8{};
  koi8.fill(0);
  for (int b = 0x80; b < 256; ++b) {
    koi8[ByteToUnicode(TextCodePage::Koi8R, static_cast<unsigned char>(b))] = b;
  }
  for (int b = 0x80; b < 256; ++b) {
    const char32_t lower = LowerRussian(ByteToUnicode(TextCodePage::Windows1251, static_cast<unsigned char>(b)));
    if (!IsRussianLetter(lower)) {
      continue;
    }
    switch (charset) {
      case DictionaryCharset::Koi8R:
        letters[static_cast<std::size_t>(b)] = static_cast<std::uint32_t>(koi8[lower]);
        break;
      case DictionaryCharset::Windows1251:
        letters[static_cast<std::size_t>(b)] = 0xE0 + (lower - U'а');
        break;
      default:
        letters[static_cast<std::size_t>(b)] = lower;
        break;
    }
  }
  return std::shared_ptr<const Hyphenation>(new Hyphenation(dict, charset == DictionaryCharset::Utf8, letters));
}

std::shared_ptr<const Hyphenation> Hyphenation::russian() {
  static const std::shared_ptr<const Hyphenation> patterns = load(kRussianPatterns);
  return patterns;
}

Hyphenation::Hyphenation(_HyphenDict* dict, bool utf8, const std::array<std::uint32_t, 256>& letters)
    : m_dict(dict), m_utf8(utf8), m_letters(letters) {}

Hyphenation::~Hyphenation() { hnj_hyphen_free(m_dict); }

std::uint64_t Hyphenation::breaks(std::string_view word) const {
  if (word.size() < 2 * kMinPart || word.size() > kMaxWord) {
    return 0;
  }
  // Each letter takes at most two bytes of UTF-8 (Cyrillic).
  char bytes[2 * kMaxWord + 1];
  std::size_t length = 0;
  for (const char c : word) {
    const std::uint32_t letter = m_letters[static_cast<unsigned char>(c)];
    if (letter == 0) {
      return 0;
    }
    if (!m_utf8) {
      bytes[length++] = static_cast<char>(letter);
    } else {
      bytes[length++] = static_cast<char>(0xC0 | (letter >> 6));
      bytes[length++] = static_cast<char>(0x80 | (letter & 0x3F));
    }
  }
  bytes[length] = '\0';
  char hyphens[2 * kMaxWord + 5] = {};
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  const int minLeft = std::max<int>(kMinPart, m_dict->lhmin);
  const int minRight = std::max<int>(kMinPart, m_dict->rhmin);
  const int failed = hnj_hyphen_hyphenate3(m_dict, bytes, static_cast<int>(length), hyphens, nullptr, &rep, &pos,
                                           &cut, minLeft, minRight, minLeft, minRight);
  std::uint64_t points = 0;
  if (failed == 0 && rep == nullptr) {
    // For a UTF-8 dictionary libhyphen gives the points by character already. hyphens[k] odd:
    // a break after character k.
    for (std::size_t k = 0; k + 1 < word.size(); ++k) {
      if ((hyphens[k] & 1) != 0) {
        points |= std::uint64_t{1} << (k + 1);
      }
    }
  }
  if (rep != nullptr) {
    // A break that changes letters (Schiffahrt) is none for a text that is shown as it is.
    for (std::size_t k = 0; k < length; ++k) {
      std::free(rep[k]);
    }
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  return points;
}
