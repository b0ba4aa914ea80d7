#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct _HyphenDict;

// Where words may break at a line end, by the patterns of a hyphenation dictionary as libhyphen
// reads them (Debian's hyphen-* packages). Words come in code page 1251 and are converted to the
// dictionary's own charset (its file's first line: KOI8-R, UTF-8 or CP1251). It only reads its
// patterns once loaded, so one dictionary serves every layout thread at once.
class Hyphenation {
 public:
  // Where Debian's hyphen-ru puts its patterns.
  static constexpr const char* kRussianPatterns = "/usr/share/hyphen/hyph_ru_RU.dic";
  // Longer words are not hyphenated.
  static constexpr std::size_t kMaxWord = 63;
  // Letters kept together at either end of a word, whatever the dictionary allows.
  static constexpr int kMinPart = 2;

  // The dictionary of the file; null when it is absent, unreadable or in a charset not known here.
  static std::shared_ptr<const Hyphenation> load(const std::string& path);
  // Hyphen-ru's patterns, loaded once on first use; null without them.
  static std::shared_ptr<const Hyphenation> russian();

  Hyphenation(const Hyphenation&) = delete;
  Hyphenation& operator=(const Hyphenation&) = delete;
  ~Hyphenation();

  // The break points of a word in code page 1251: bit k set when it may break before its character
  // k. None for a word longer than kMaxWord or holding a character that is no letter of the
  // dictionary's charset. The answers of the words asked last are kept, per thread.
  std::uint64_t breaks(std::string_view word) const;

 private:
  Hyphenation(_HyphenDict* dict, bool utf8, const std::array<std::uint32_t, 256>& letters);
  // What libhyphen answers, without the cache.
  std::uint64_t patternBreaks(std::string_view word) const;

  _HyphenDict* m_dict;
  std::uint32_t m_id;  // tells this dictionary's answers in a thread's cache from another's
  bool m_utf8;
  // Each 1251 byte as the dictionary writes the letter in lower case (UTF-8: its code point);
  // 0 for no letter.
  std::array<std::uint32_t, 256> m_letters;
};
