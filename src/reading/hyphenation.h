#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _HyphenDict;

// Where Russian words may break at a line end, by the patterns of a hyphenation dictionary as
// libhyphen reads and compiles them (Debian's hyphen-* packages). Words are converted to the
// dictionary's own charset (its file's first line: KOI8-R, UTF-8 or CP1251).
// Nothing changes once it is loaded, so one dictionary serves every layout thread at once.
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

  // The break points of a word: bit k set when it may break before its character k. None for a
  // word longer than kMaxWord or holding anything but Russian letters.
  std::uint64_t breaks(std::u16string_view word) const;
  // The same through libhyphen's own hnj_hyphen_hyphenate3, which breaks gives faster.
  std::uint64_t libraryBreaks(std::u16string_view word) const;

 private:
  // Russian letters lie in the Cyrillic block's first 96 characters.
  static constexpr char16_t kCyrillicFirst = 0x400;
  static constexpr std::size_t kCyrillicBlock = 0x60;

  Hyphenation(_HyphenDict* dict, bool utf8, const std::array<std::uint32_t, kCyrillicBlock>& letters);
  // The word in the dictionary's charset, in lower case, behind and before a dot as libhyphen
  // marks a word's ends; its length, 0 for a word that cannot break.
  std::size_t prepare(std::u16string_view word, char* bytes) const;
  // The points from the odd numbers after each byte of the word (hyphens[b]: after byte b).
  std::uint64_t pointsOf(std::u16string_view word, const char* hyphens) const;
  // libhyphen's automaton of the patterns as a table: for every state and byte of a prepared
  // word the state that libhyphen's walk of transitions and fallbacks reaches.
  void tabulate();

  _HyphenDict* m_dict;
  bool m_utf8;
  int m_minLeft;
  int m_minRight;
  std::array<std::uint8_t, 256> m_symbols{};   // a prepared word's bytes, numbered; 0 for none
  std::size_t m_symbolCount = 0;
  std::vector<std::uint16_t> m_next;           // by state and symbol; kRestart: back to state 0
  std::vector<const char*> m_matches;          // each state's numbers, the dictionary's own
  std::vector<std::uint8_t> m_matchLength;     // their length, 0 for none
  bool m_tabulated = false;                    // else breaks asks libhyphen
  // Each Cyrillic character as the dictionary writes the letter in lower case (UTF-8: its code
  // point); 0 for no Russian letter.
  std::array<std::uint32_t, kCyrillicBlock> m_letters;
};
