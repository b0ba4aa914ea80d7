#include "reading/code_page.h"

#include "reading/code_page_tables.h"
#include "reading/in_parallel.h"

#include <algorithm>
#include <cstring>

namespace {

using reading_tables::kLetterPairLog;
using reading_tables::kPairBoundary;
using reading_tables::kPairBox;
using reading_tables::kPairOther;

constexpr std::size_t kSinglePages = 3;  // 866, KOI8-R, 1251: the first three of TextCodePage

const char16_t* UpperHalf(TextCodePage page) {
  switch (page) {
    case TextCodePage::Dos866:
      return reading_tables::kDos866UpperHalf;
    case TextCodePage::Koi8R:
      return reading_tables::kKoi8RUpperHalf;
    default:
      return reading_tables::kWindows1251UpperHalf;
  }
}

// The model's class of a character, and whether it is a capital letter.
struct CharClass {
  std::uint8_t pairClass;
  bool upper;
};

CharClass ClassOf(char32_t c) {
  if (c < 0x80) {
    return {kPairBoundary, false};
  }
  if (c >= 0x0410 && c <= 0x044F) {
    const bool upper = c < 0x0430;
    const int index = static_cast<int>(upper ? c - 0x0410 : c - 0x0430);  // а..я without ё
    return {static_cast<std::uint8_t>(1 + index + (index >= 6 ? 1 : 0)), upper};
  }
  if (c == 0x0401 || c == 0x0451) {
    return {7, c == 0x0401};  // ё comes after е
  }
  if (c >= 0x2500 && c <= 0x259F) {
    return {kPairBox, false};
  }
  return {kPairOther, false};
}

// Per single-byte page and byte: the class, with 0x80 set for capitals.
struct ByteClasses {
  std::uint8_t of[kSinglePages][256];
};

const ByteClasses& Classes() {
  static const ByteClasses classes = [] {
    ByteClasses made{};
    for (std::size_t p = 0; p < kSinglePages; ++p) {
      for (int b = 0; b < 256; ++b) {
        const CharClass c = ClassOf(ByteToUnicode(static_cast<TextCodePage>(p), static_cast<unsigned char>(b)));
        made.of[p][b] = static_cast<std::uint8_t>(c.pairClass | (c.upper ? 0x80 : 0));
      }
    }
    return made;
  }();
  return classes;
}

// A small letter followed by a capital inside a word: text read in a page with its cases swapped.
constexpr std::int64_t kCaseTurnLog = -4 * 16;
// A box character repeated, as a drawn line is.
constexpr std::int64_t kBoxRepeatLog = -8;

bool IsLetterClass(std::uint8_t c) { return c >= 1 && c <= 33; }

std::int64_t PairLog(std::uint8_t previous, std::uint8_t current, bool sameChar) {
  const std::uint8_t a = previous & 0x7F;
  const std::uint8_t b = current & 0x7F;
  std::int64_t log = (a == kPairBox && b == kPairBox && sameChar) ? kBoxRepeatLog : kLetterPairLog[a][b];
  if (IsLetterClass(a) && IsLetterClass(b) && (previous & 0x80) == 0 && (current & 0x80) != 0) {
    log += kCaseTurnLog;
  }
  return log;
}

void ScoreSinglePages(std::string_view piece, std::array<std::int64_t, kTextCodePages>& score) {
  const ByteClasses& classes = Classes();
  std::uint8_t previous[kSinglePages] = {};
  unsigned previousByte = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const unsigned byte = bytes[i];
    // A pair of ASCII characters is the same pair in every page.
    if ((byte | previousByte) >= 0x80) {
      for (std::size_t p = 0; p < kSinglePages; ++p) {
        const std::uint8_t current = classes.of[p][byte];
        score[p] += PairLog(previous[p], current, byte == previousByte);
        previous[p] = current;
      }
    }
    previousByte = byte;
  }
}

// The same over characters; a continuation byte of another page's reading counts nothing here.
std::int64_t ScoreUtf8(std::string_view piece) {
  std::int64_t score = 0;
  std::uint8_t previous = 0;
  char32_t previousChar = 0;
  for (std::size_t at = 0; at < piece.size();) {
    const char32_t c = NextUtf8(piece, at);
    const CharClass cls = ClassOf(c);
    const auto current = static_cast<std::uint8_t>(cls.pairClass | (cls.upper ? 0x80 : 0));
    if (c >= 0x80 || previousChar >= 0x80) {
      score += PairLog(previous, current, c == previousChar);
    }
    previous = current;
    previousChar = c;
  }
  return score;
}

struct Utf8Reading {
  bool valid = true;
  std::size_t multiByte = 0;  // characters of two bytes or more
  std::size_t russianLike = 0;  // of them Cyrillic, typographic signs or box drawing
  std::size_t characters = 0;  // all of them, for a census
};

// With counts (0x10000 of them), each character beyond ASCII is counted there as well, one
// beyond U+FFFF as U+FFFD.
Utf8Reading ReadUtf8Piece(std::string_view text, std::uint32_t* counts = nullptr) {
  Utf8Reading reading;
  reading.characters = text.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    i = SkipAscii(text, i);
    if (i >= n) {
      break;
    }
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    char32_t c;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else {
      reading.valid = false;
      return reading;
    }
    if (i + length > n) {
      reading.valid = false;
      return reading;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        reading.valid = false;
        return reading;
      }
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      reading.valid = false;
      return reading;
    }
    ++reading.multiByte;
    reading.characters -= length - 1;
    if (counts != nullptr) {
      ++counts[c > 0xFFFF ? 0xFFFD : c];
    }
    if ((c >= 0x0400 && c <= 0x04FF) || (c >= 0x00A0 && c <= 0x00BF) || (c >= 0x2010 && c <= 0x2044) ||
        c == 0x2116 || (c >= 0x2500 && c <= 0x259F)) {
      ++reading.russianLike;
    }
    i += length;
  }
  return reading;
}

// No sequence crosses a cut, so the text is valid where every piece is. A text of another page
// breaks UTF-8 in its first lines of Russian: its start is read first, alone, and the rest, on
// every processor, only when that start was valid (what is counted matters only then). With a
// census, the characters of a valid text are counted by piece too.
Utf8Reading ReadUtf8(std::string_view text, Utf8Census* census) {
  constexpr std::size_t kFirst = 64 * 1024;
  std::size_t first = std::min(text.size(), kFirst);
  while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) {
    ++first;
  }
  std::vector<std::uint32_t> firstCounts(census != nullptr ? 0x10000 : 0, 0);
  Utf8Reading reading = ReadUtf8Piece(text.substr(0, first), census != nullptr ? firstCounts.data() : nullptr);
  const std::string_view rest = text.substr(first);
  std::vector<std::size_t> cuts{0};
  std::vector<Utf8Reading> pieces;
  std::vector<std::vector<std::uint32_t>> counts;
  if (reading.valid && !rest.empty()) {
    cuts = CharacterPieces(rest, ParallelPieces(rest.size(), 1024 * 1024));
    pieces.resize(cuts.size() - 1);
    counts.resize(census != nullptr ? pieces.size() : 0);
    InParallel(pieces.size(), [&](std::size_t k) {
      if (census != nullptr) {
        counts[k].assign(0x10000, 0);
      }
      std::uint32_t* const counted = census != nullptr ? counts[k].data() : nullptr;
      pieces[k] = ReadUtf8Piece(rest.substr(cuts[k], cuts[k + 1] - cuts[k]), counted);
    });
  }
  for (const Utf8Reading& piece : pieces) {
    reading.valid = reading.valid && piece.valid;
    reading.multiByte += piece.multiByte;
    reading.russianLike += piece.russianLike;
  }
  if (census != nullptr && reading.valid) {
    census->cuts = {0, first};
    census->counts.push_back(std::move(firstCounts));
    census->characters.push_back(reading.characters);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (cuts[k + 1] > cuts[k]) {
        census->cuts.push_back(first + cuts[k + 1]);
        census->counts.push_back(std::move(counts[k]));
        census->characters.push_back(pieces[k].characters);
      }
    }
    if (first == 0) {
      *census = Utf8Census();
    }
  }
  return reading;
}

}  // namespace

std::size_t SkipAscii(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  while (at + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + at, 8);
    if ((word & 0x8080808080808080ULL) != 0) {
      break;
    }
    at += 8;
  }
  while (at < n && p[at] < 0x80) {
    ++at;
  }
  return at;
}

std::vector<std::size_t> CharacterPieces(std::string_view text, std::size_t pieces) {
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < pieces; ++k) {
    std::size_t at = std::max(cuts.back(), text.size() / pieces * k);
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
      ++at;
    }
    if (at > cuts.back() && at < text.size()) {
      cuts.push_back(at);
    }
  }
  cuts.push_back(text.size());
  return cuts;
}

const char* CodePageName(TextCodePage page) {
  switch (page) {
    case TextCodePage::Dos866:
      return "866";
    case TextCodePage::Koi8R:
      return "KOI8-R";
    case TextCodePage::Windows1251:
      return "1251";
    case TextCodePage::Utf8:
      return "UTF-8";
  }
  return "?";
}

char16_t ByteToUnicode(TextCodePage page, unsigned char byte) {
  if (byte < 0x80) {
    return byte;
  }
  if (page == TextCodePage::Utf8) {
    return 0;
  }
  return UpperHalf(page)[byte - 0x80];
}

CodePageVerdict CheckCodePage(std::string_view text, TextCodePage stated) {
  return CheckCodePage(text, stated, nullptr);
}

CodePageVerdict CheckCodePage(std::string_view text, TextCodePage stated, Utf8Census* census) {
  CodePageVerdict verdict;
  verdict.chosen = verdict.likeliest = stated;
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
    verdict.byteOrderMark = true;
    verdict.possible[static_cast<std::size_t>(TextCodePage::Utf8)] = true;
    verdict.chosen = verdict.likeliest = TextCodePage::Utf8;
    return verdict;
  }
  const auto page = [](TextCodePage p) { return static_cast<std::size_t>(p); };
  verdict.possible.fill(true);
  verdict.possible[page(TextCodePage::Windows1251)] = std::memchr(text.data(), 0x98, text.size()) == nullptr;
  const Utf8Reading utf8 = ReadUtf8(text, census);
  verdict.possible[page(TextCodePage::Utf8)] = utf8.valid;

  // The sample: the whole text, or pieces spread evenly over it, each cut to whole UTF-8
  // characters so that every reading sees the same text.
  constexpr std::size_t kPieces = 8;
  if (text.size() <= kCheckSample) {
    ScoreSinglePages(text, verdict.score);
    verdict.score[page(TextCodePage::Utf8)] = utf8.valid ? ScoreUtf8(text) : 0;
  } else {
    const std::size_t pieceSize = kCheckSample / kPieces;
    for (std::size_t k = 0; k < kPieces; ++k) {
      std::string_view piece = text.substr((text.size() - pieceSize) / (kPieces - 1) * k, pieceSize);
      while (!piece.empty() && (static_cast<unsigned char>(piece.front()) & 0xC0) == 0x80) {
        piece.remove_prefix(1);
      }
      while (!piece.empty() && static_cast<unsigned char>(piece.back()) >= 0x80) {
        piece.remove_suffix(1);
      }
      ScoreSinglePages(piece, verdict.score);
      verdict.score[page(TextCodePage::Utf8)] += utf8.valid ? ScoreUtf8(piece) : 0;
    }
  }

  // Valid UTF-8 with Russian in it is no accident: no single-byte Russian text stays valid for
  // long. Without it, the model chooses among the single-byte pages.
  const bool utf8Russian = utf8.valid && utf8.multiByte > 0 && utf8.russianLike * 2 >= utf8.multiByte;
  TextCodePage likeliest = stated;
  if (utf8Russian) {
    likeliest = TextCodePage::Utf8;
  } else {
    bool found = false;
    for (std::size_t p = 0; p < kSinglePages; ++p) {
      if (verdict.possible[p] && (!found || verdict.score[p] > verdict.score[page(likeliest)] ||
                                  (verdict.score[p] == verdict.score[page(likeliest)] && static_cast<TextCodePage>(p) == stated))) {
        likeliest = static_cast<TextCodePage>(p);
        found = true;
      }
    }
  }
  verdict.likeliest = likeliest;
  // Valid UTF-8 stays what it was said to be: its score does not compare with the others'.
  const bool keepUtf8 = stated == TextCodePage::Utf8 && utf8.valid;
  const bool overrule = !keepUtf8 && (!verdict.possible[page(stated)] || likeliest == TextCodePage::Utf8 ||
                                      verdict.score[page(likeliest)] - verdict.score[page(stated)] >= kClearMargin);
  verdict.chosen = overrule ? likeliest : stated;
  return verdict;
}

char32_t NextUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (lead > 0xF4) {
    length = 0;
  }
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  char32_t c = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return c;
}

std::string ToUtf8(std::string_view text, TextCodePage page) {
  std::string out;
  out.reserve(text.size() * 2);
  if (page == TextCodePage::Utf8) {
    for (std::size_t at = 0; at < text.size();) {
      AppendUtf8(out, NextUtf8(text, at));
    }
    return out;
  }
  for (const char ch : text) {
    const char16_t c = ByteToUnicode(page, static_cast<unsigned char>(ch));
    AppendUtf8(out, c == 0 && ch != 0 ? 0xFFFD : c);
  }
  return out;
}

std::string FromUtf8(std::string_view utf8, TextCodePage page) {
  if (page == TextCodePage::Utf8) {
    return std::string(utf8);
  }
  const char16_t* half = UpperHalf(page);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = NextUtf8(utf8, at);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const char16_t* found = std::find(half, half + 128, static_cast<char16_t>(c));
    out.push_back(c <= 0xFFFF && found != half + 128 ? static_cast<char>(0x80 + (found - half)) : '?');
  }
  return out;
}
