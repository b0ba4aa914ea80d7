#include "view/text_search.h"

#include "platform/codepage.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct ByteClasses {
  std::array<unsigned char, 256> lower{};
  std::array<bool, 256> wordChar{};
};

// Derived once from the code page's characters, so that Cyrillic, Latin and Ё fold alike.
const ByteClasses& Classes() {
  static const ByteClasses classes = [] {
    ByteClasses made;
    std::array<int, 0x10000> byteOf;
    byteOf.fill(-1);
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t unicode = AnsiByteToUnicode(static_cast<unsigned char>(byte));
      if (byteOf[unicode] < 0) {
        byteOf[unicode] = byte;
      }
    }
    for (int byte = 0; byte < 256; ++byte) {
      const QChar character(AnsiByteToUnicode(static_cast<unsigned char>(byte)));
      const int lowered = byteOf[character.toLower().unicode()];
      made.lower[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(lowered >= 0 ? lowered : byte);
      made.wordChar[static_cast<std::size_t>(byte)] = character.isLetterOrNumber();
    }
    return made;
  }();
  return classes;
}

bool MatchesAt(std::string_view text, std::size_t at, std::string_view what, bool matchCase) {
  if (matchCase) {
    return std::memcmp(text.data() + at, what.data(), what.size()) == 0;
  }
  const auto& lower = Classes().lower;
  for (std::size_t i = 0; i < what.size(); ++i) {
    if (lower[static_cast<unsigned char>(text[at + i])] != lower[static_cast<unsigned char>(what[i])]) {
      return false;
    }
  }
  return true;
}

bool IsWholeWord(std::string_view text, std::size_t at, std::size_t length) {
  const auto& word = Classes().wordChar;
  const bool letterBefore = at > 0 && word[static_cast<unsigned char>(text[at - 1])];
  const bool letterAfter = at + length < text.size() && word[static_cast<unsigned char>(text[at + length])];
  return !letterBefore && !letterAfter;
}

bool IsMatch(std::string_view text, std::size_t at, const TextSearch& search) {
  return MatchesAt(text, at, search.what, search.matchCase) &&
         (!search.wholeWord || IsWholeWord(text, at, search.what.size()));
}

}  // namespace

std::optional<TextMatch> FindInText(std::string_view text, const TextSearch& search, int from) {
  const std::size_t length = search.what.size();
  if (length == 0 || length > text.size()) {
    return std::nullopt;
  }
  const std::size_t lastStart = text.size() - length;
  const std::size_t origin = static_cast<std::size_t>(std::clamp<long long>(from, 0, static_cast<long long>(text.size())));
  const auto matchAt = [&](std::size_t at) {
    return TextMatch{static_cast<int>(at), static_cast<int>(at + length)};
  };
  if (search.down) {
    for (std::size_t at = origin; at <= lastStart; ++at) {
      if (IsMatch(text, at, search)) {
        return matchAt(at);
      }
    }
    return std::nullopt;
  }
  for (std::size_t at = std::min(origin, lastStart + 1); at-- > 0;) {
    if (IsMatch(text, at, search)) {
      return matchAt(at);
    }
  }
  return std::nullopt;
}

bool IsWordByte(unsigned char ansi) { return Classes().wordChar[ansi]; }

LastTextSearch& TheLastTextSearch() {
  static LastTextSearch last;
  return last;
}
