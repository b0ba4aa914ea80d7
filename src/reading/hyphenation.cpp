#include "reading/hyphenation.h"

#include "reading/code_page.h"

#include <hyphen.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  std::array<std::uint32_t, kCyrillicBlock> letters{};
  std::array<int, kCyrillicBlock> koi8{};
  for (int b = 0x80; b < 256; ++b) {
    const char16_t c = ByteToUnicode(TextCodePage::Koi8R, static_cast<unsigned char>(b));
    if (c >= kCyrillicFirst && c < kCyrillicFirst + kCyrillicBlock) {
      koi8[c - kCyrillicFirst] = b;
    }
  }
  for (std::size_t k = 0; k < kCyrillicBlock; ++k) {
    const char32_t lower = LowerRussian(static_cast<char32_t>(kCyrillicFirst + k));
    if (!IsRussianLetter(lower)) {
      continue;
    }
    switch (charset) {
      case DictionaryCharset::Koi8R:
        letters[k] = static_cast<std::uint32_t>(koi8[lower - kCyrillicFirst]);
        break;
      case DictionaryCharset::Windows1251:
        letters[k] = 0xE0 + (lower - U'а');
        break;
      default:
        letters[k] = lower;
        break;
    }
  }
  return std::shared_ptr<const Hyphenation>(new Hyphenation(dict, charset == DictionaryCharset::Utf8, letters));
}

std::shared_ptr<const Hyphenation> Hyphenation::russian() {
  static const std::shared_ptr<const Hyphenation> patterns = load(kRussianPatterns);
  return patterns;
}

Hyphenation::Hyphenation(_HyphenDict* dict, bool utf8, const std::array<std::uint32_t, kCyrillicBlock>& letters)
    : m_dict(dict),
      m_utf8(utf8),
      m_minLeft(std::max<int>(kMinPart, dict->lhmin)),
      m_minRight(std::max<int>(kMinPart, dict->rhmin)),
      m_letters(letters) {
  tabulate();
}

Hyphenation::~Hyphenation() { hnj_hyphen_free(m_dict); }

namespace {

constexpr std::uint16_t kRestart = 0xFFFF;

}  // namespace

void Hyphenation::tabulate() {
  // A word of letters alone has no compound parts: the level below the compound one (where
  // libhyphen keeps a dictionary's own patterns) gives its points. Patterns that change letters
  // at a break, or letters the dictionary forbids to part, take libhyphen's general way.
  const HyphenDict* patterns = m_dict->nextlevel != nullptr ? m_dict->nextlevel : m_dict;
  if (patterns->num_states <= 0 || patterns->num_states >= kRestart) {
    return;
  }
  for (int s = 0; s < patterns->num_states; ++s) {
    if (patterns->states[s].repl != nullptr) {
      return;
    }
  }
  // The bytes a prepared word holds: the dot and the letters' bytes.
  std::vector<unsigned char> alphabet{'.'};
  char bytes[8];  // a letter of UTF-8 between two dots, and the end
  for (std::size_t k = 0; k < kCyrillicBlock; ++k) {
    if (m_letters[k] == 0) {
      continue;
    }
    const char16_t one = static_cast<char16_t>(kCyrillicFirst + k);
    const std::size_t length = prepare(std::u16string_view(&one, 1), bytes);
    for (std::size_t at = 1; at + 1 < length; ++at) {
      alphabet.push_back(static_cast<unsigned char>(bytes[at]));
    }
  }
  std::sort(alphabet.begin(), alphabet.end());
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  // The sequences never to part, nohyphenl + 1 of them (libhyphen adds the apostrophe and the
  // hyphen), matter only when made of letters.
  for (const HyphenDict* level : {static_cast<const HyphenDict*>(m_dict), patterns}) {
    const char* sequence = level->nohyphen;
    for (int k = 0; sequence != nullptr && k <= level->nohyphenl; ++k, sequence += std::strlen(sequence) + 1) {
      const bool ofLetters = *sequence != '\0' && std::all_of(sequence, sequence + std::strlen(sequence), [&](char c) {
        return std::binary_search(alphabet.begin(), alphabet.end(), static_cast<unsigned char>(c));
      });
      if (ofLetters) {
        return;
      }
    }
  }
  m_symbolCount = alphabet.size() + 1;  // symbol 0: a byte of none of them
  for (std::size_t k = 0; k < alphabet.size(); ++k) {
    m_symbols[alphabet[k]] = static_cast<std::uint8_t>(k + 1);
  }
  const auto states = static_cast<std::size_t>(patterns->num_states);
  m_next.assign(states * m_symbolCount, kRestart);
  m_matchLength.assign(states, 0);
  m_matches.assign(states, nullptr);
  for (std::size_t s = 0; s < states; ++s) {
    const char* match = patterns->states[s].match;
    m_matches[s] = match;
    m_matchLength[s] = static_cast<std::uint8_t>(match != nullptr ? std::min<std::size_t>(std::strlen(match), 255) : 0);
    for (std::size_t symbol = 1; symbol < m_symbolCount; ++symbol) {
      const char ch = static_cast<char>(alphabet[symbol - 1]);
      // libhyphen's walk: the state's transition on the byte, else its fallback's, until none
      // is left; then the byte is passed over from the first state.
      for (int at = static_cast<int>(s); at >= 0;) {
        const HyphenState& state = patterns->states[at];
        const HyphenTrans* found = std::find_if(state.trans, state.trans + state.num_trans,
                                                [ch](const HyphenTrans& t) { return t.ch == ch; });
        if (found != state.trans + state.num_trans) {
          m_next[s * m_symbolCount + symbol] = static_cast<std::uint16_t>(found->new_state);
          break;
        }
        at = state.fallback_state;
      }
    }
  }
  m_tabulated = true;
}

std::size_t Hyphenation::prepare(std::u16string_view word, char* bytes) const {
  std::size_t length = 0;
  bytes[length++] = '.';
  for (const char16_t c : word) {
    const std::size_t k = static_cast<std::size_t>(c - kCyrillicFirst);
    const std::uint32_t letter = c >= kCyrillicFirst && k < kCyrillicBlock ? m_letters[k] : 0;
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
  bytes[length++] = '.';
  bytes[length] = '\0';
  return length;
}

std::uint64_t Hyphenation::pointsOf(std::u16string_view word, const char* hyphens) const {
  // A letter takes two bytes in UTF-8.
  const std::size_t bytesPerLetter = m_utf8 ? 2 : 1;
  std::uint64_t points = 0;
  for (std::size_t left = static_cast<std::size_t>(m_minLeft); left + static_cast<std::size_t>(m_minRight) <= word.size();
       ++left) {
    if ((hyphens[bytesPerLetter * left - 1] & 1) != 0) {
      points |= std::uint64_t{1} << left;
    }
  }
  return points;
}

std::uint64_t Hyphenation::breaks(std::u16string_view word) const {
  if (word.size() < 2 * kMinPart || word.size() > kMaxWord) {
    return 0;
  }
  if (!m_tabulated) {
    return libraryBreaks(word);
  }
  char bytes[2 * kMaxWord + 3];
  const std::size_t length = prepare(word, bytes);
  if (length == 0) {
    return 0;
  }
  // The numbers of the patterns that match, placed as libhyphen places them.
  char raw[2 * kMaxWord + 3];
  std::fill(raw, raw + length, '0');
  std::size_t state = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t next = m_next[state * m_symbolCount + m_symbols[static_cast<unsigned char>(bytes[i])]];
    if (next == kRestart) {
      state = 0;
      continue;
    }
    state = next;
    const std::size_t matched = m_matchLength[state];
    if (matched != 0 && matched <= i + 1) {
      const char* match = m_matches[state];
      char* at = raw + (i + 1 - matched);
      for (std::size_t k = 0; k < matched; ++k) {
        at[k] = std::max(at[k], match[k]);
      }
    }
  }
  // raw[p] stands after byte p of the prepared word, which is byte p - 1 of the word.
  return pointsOf(word, raw + 1);
}

std::uint64_t Hyphenation::libraryBreaks(std::u16string_view word) const {
  if (word.size() < 2 * kMinPart || word.size() > kMaxWord) {
    return 0;
  }
  char prepared[2 * kMaxWord + 3];
  const std::size_t length = prepare(word, prepared);
  if (length == 0) {
    return 0;
  }
  char* bytes = prepared + 1;
  const int size = static_cast<int>(length - 2);
  bytes[size] = '\0';
  char hyphens[2 * kMaxWord + 5] = {};
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  const int failed = hnj_hyphen_hyphenate3(m_dict, bytes, size, hyphens, nullptr, &rep, &pos, &cut, m_minLeft,
                                           m_minRight, m_minLeft, m_minRight);
  if (rep != nullptr) {
    // A break that changes letters (Schiffahrt) is none for a text shown as it is.
    for (int k = 0; k < size; ++k) {
      std::free(rep[k]);
    }
    std::free(rep);
    std::fill(hyphens, hyphens + size, '0');
  }
  std::free(pos);
  std::free(cut);
  if (failed != 0) {
    return 0;
  }
  if (m_utf8) {
    // hyphenate3 gives a UTF-8 word's points by character: back to the last byte of each.
    for (std::size_t k = word.size(); k-- > 0;) {
      hyphens[2 * k + 1] = hyphens[k];
    }
  }
  return pointsOf(word, hyphens);
}
