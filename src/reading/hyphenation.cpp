#include "reading/hyphenation.h"

#include "reading/code_page.h"

#include <hyphen.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The answers for the words a thread asked last, one slot per hash: a layout asks for the words
// at the ends of its lines, and a book repeats its words.
struct BreakCache {
  static constexpr std::size_t kSlots = 2048;
  struct Slot {
    std::uint32_t dictionary = 0;  // 0: empty
    std::uint8_t length = 0;
    char word[Hyphenation::kMaxWord];
    std::uint64_t points = 0;
  };
  std::array<Slot, kSlots> slots;
};

std::size_t SlotOf(std::string_view word) {
  std::uint32_t hash = 2166136261u;
  for (const char c : word) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return hash % BreakCache::kSlots;
}

std::atomic<std::uint32_t> g_dictionaries{0};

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
    : m_dict(dict), m_id(g_dictionaries.fetch_add(1) + 1), m_utf8(utf8), m_letters(letters) {}

Hyphenation::~Hyphenation() { hnj_hyphen_free(m_dict); }

std::uint64_t Hyphenation::breaks(std::string_view word) const {
  if (word.size() < 2 * kMinPart || word.size() > kMaxWord) {
    return 0;
  }
  thread_local std::unique_ptr<BreakCache> cache = std::make_unique<BreakCache>();
  BreakCache::Slot& slot = cache->slots[SlotOf(word)];
  if (slot.dictionary == m_id && slot.length == word.size() && std::memcmp(slot.word, word.data(), word.size()) == 0) {
    return slot.points;
  }
  slot.points = patternBreaks(word);
  slot.dictionary = m_id;
  slot.length = static_cast<std::uint8_t>(word.size());
  std::memcpy(slot.word, word.data(), word.size());
  return slot.points;
}

std::uint64_t Hyphenation::patternBreaks(std::string_view word) const {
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
  const int minLeft = std::max<int>(kMinPart, m_dict->lhmin);
  const int minRight = std::max<int>(kMinPart, m_dict->rhmin);
  std::uint64_t points = 0;
  // A word of letters alone has no compound parts: the patterns of the level below them (where
  // libhyphen keeps a dictionary's own) give its points as hnj_hyphen_hyphenate3 would, in a
  // fraction of its time. Letters a dictionary forbids to part take the general way.
  HyphenDict* patterns = m_dict->nextlevel != nullptr ? m_dict->nextlevel : m_dict;
  if (m_dict->nohyphen == nullptr && patterns->nohyphen == nullptr) {
    if (hnj_hyphen_hyphenate(patterns, bytes, static_cast<int>(length), hyphens) != 0) {
      return 0;
    }
  } else {
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    const int failed = hnj_hyphen_hyphenate3(m_dict, bytes, static_cast<int>(length), hyphens, nullptr, &rep, &pos,
                                             &cut, minLeft, minRight, minLeft, minRight);
    if (rep != nullptr) {
      // A break that changes letters (Schiffahrt) is none for a text shown as it is.
      for (std::size_t k = 0; k < length; ++k) {
        std::free(rep[k]);
      }
      std::free(rep);
      std::fill(hyphens, hyphens + length, '0');
    }
    std::free(pos);
    std::free(cut);
    if (failed != 0) {
      return 0;
    }
    if (m_utf8) {
      // hyphenate3 gives a UTF-8 word's points by character already.
      for (std::size_t k = word.size() - 1; k-- > 0;) {
        hyphens[2 * k + 1] = hyphens[k];
      }
    }
  }
  // hyphens[b] odd: a break after byte b; a letter takes two bytes in UTF-8.
  const std::size_t bytesPerLetter = m_utf8 ? 2 : 1;
  for (std::size_t k = 0; k + 1 < word.size(); ++k) {
    const std::size_t left = k + 1;
    const std::size_t right = word.size() - left;
    if ((hyphens[bytesPerLetter * left - 1] & 1) != 0 && left >= static_cast<std::size_t>(minLeft) &&
        right >= static_cast<std::size_t>(minRight)) {
      points |= std::uint64_t{1} << left;
    }
  }
  return points;
}
