/*
 * Searches catalogue records for a pattern in their raw file bytes. The constructor folds the
 * pattern, builds the byte tables and notes which columns can match at all; matches() then goes
 * through the text fields, the size, the disc and the new mark, stopping at the first hit. For the
 * text fields startMask finds the pattern's anchor byte, textFieldsMatch moves those hits back to
 * possible starts, and matchesAt compares the whole pattern there. Records shorter than
 * kMinimumRecordLength go through matchesDecoded instead.
 */
#include "lists/catalogue_row_search.h"

#include "catalogue/book_table.h"
#include "catalogue/field_decoding.h"
#include "lists/catalogue_fields.h"
#include "lists/row_text_search.h"
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kColumnCount = static_cast<int>(std::size(kColumnFields));
constexpr std::string_view kYes = "\xC4\xE0";  // "Да", as the new column shows it
constexpr char kNumeroSign = '\xB9';
// The bytes the scan for a match's start looks at: every text field lies within them.
constexpr int kScannedBytes = 104;
// startMask reads kScannedBytes bytes without looking at the record's length, so they must fit in
// the shortest record that matches() lets through.
static_assert(kFileNamePlace.offset + kFileNamePlace.width <= kScannedBytes &&
              kTitlePlace.offset + kTitlePlace.width <= kScannedBytes && kScannedBytes <= kMinimumRecordLength - 1);
// The anchor's bytes compared at once; a pattern whose anchor more file bytes give is scanned
// byte by byte.
constexpr int kParallelStarts = 4;

// Positions 0 to 127 of a record, a bit each.
struct PositionMask {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

void AddField(PositionMask& mask, FieldPlace place) {
  for (int at = place.offset; at < place.offset + place.width; ++at) {
    (at < 64 ? mask.low : mask.high) |= std::uint64_t{1} << (at % 64);
  }
}

class CatalogueRowMatcher final : public ListRowMatcher {
 public:
  CatalogueRowMatcher(const BookTable& table, int columnCount, std::string_view pattern, const unsigned char* fold)
      : m_table(table), m_columns(std::clamp(columnCount, 0, kColumnCount)), m_pattern(pattern), m_textPattern(pattern, fold) {
    for (char& c : m_pattern) {
      c = fold != nullptr ? static_cast<char>(fold[static_cast<unsigned char>(c)]) : c;
    }
    for (int byte = 0; byte < 256; ++byte) {
      // Converted first, then folded: the fold table is indexed by converted bytes, as it is for
      // the pattern.
      const unsigned char ansi = OemByteToAnsi(static_cast<unsigned char>(byte));
      m_key[static_cast<std::size_t>(byte)] = fold != nullptr ? fold[ansi] : ansi;
    }
    for (int column = 0; column < m_columns; ++column) {
      switch (kColumnFields[static_cast<std::size_t>(column)]) {
        case FieldDestination::Title: AddField(m_textFields, kTitlePlace); break;
        case FieldDestination::Author: AddField(m_textFields, kAuthorPlace); break;
        case FieldDestination::Genre: AddField(m_textFields, kGenrePlace); break;
        case FieldDestination::FileName: AddField(m_textFields, kFileNamePlace); break;
        // Settled once per search: a pattern such as "12a" can be in no number, so no record's
        // size is parsed for it.
        case FieldDestination::Size: m_size = MayBeNumberText(m_pattern, false); break;
        case FieldDestination::Disc: m_disc = MayBeNumberText(m_pattern, true); break;
        // Every marked record shows the same text here, so matches() need only look at the mark
        // itself.
        case FieldDestination::IsNew: m_isNew = m_textPattern.inText(kYes); break;
        default: break;
      }
    }
    if (!m_pattern.empty()) {
      m_anchor = RarestByteAt(m_pattern);
      // Several file bytes can have the anchor's key, such as both cases of a letter under a
      // folding table. The count runs on past kParallelStarts, which tells startMask to go byte by
      // byte.
      for (int byte = 0; byte < 256; ++byte) {
        if (m_key[static_cast<std::size_t>(byte)] == static_cast<unsigned char>(m_pattern[m_anchor])) {
          m_isStart[static_cast<std::size_t>(byte)] = true;
          if (m_startCount < kParallelStarts) {
            m_starts[static_cast<std::size_t>(m_startCount)] = static_cast<unsigned char>(byte);
          }
          ++m_startCount;
        }
      }
      // Unused slots repeat the first byte; left at 0 they would make the vector scan report zero
      // bytes as anchors. With start bytes a and b the slots become a, b, a, a.
      for (int i = std::max(m_startCount, 1); i < kParallelStarts; ++i) {
        m_starts[static_cast<std::size_t>(i)] = m_starts[0];
      }
    }
  }

  bool matches(std::int32_t item) const override {
    if (m_pattern.empty()) {
      return m_columns > 0;
    }
    const std::string_view record = m_table.recordBytes(item);
    if (record.size() < static_cast<std::size_t>(kMinimumRecordLength)) {
      return matchesDecoded(item);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    // With no start byte, no file byte becomes the anchor, so a text field cannot hold the
    // pattern; the numbers below are still tried.
    if (m_startCount > 0 && textFieldsMatch(bytes)) {
      return true;
    }
    if (m_size && m_textPattern.inText(NumberText(record, kSizePlace, false))) {
      return true;
    }
    if (m_disc && m_textPattern.inText(NumberText(record, kDiscPlace, true))) {
      return true;
    }
    return m_isNew && ParseNumericField(record.substr(static_cast<std::size_t>(kIsNewPlace.offset),
                                                      static_cast<std::size_t>(kIsNewPlace.width))) != 0;
  }

 private:
  // Whether the pattern holds only what a number's text can: digits, a minus, and the disc's
  // numero sign.
  static bool MayBeNumberText(std::string_view pattern, bool numero) {
    return std::all_of(pattern.begin(), pattern.end(), [numero](char c) {
      return (c >= '0' && c <= '9') || c == '-' || (numero && c == kNumeroSign);
    });
  }

  // The result points into m_number and holds until the next call. The longest text is the numero
  // sign and the 11 characters of a 32-bit number, which fits the 16 bytes.
  std::string_view NumberText(std::string_view record, FieldPlace place, bool numero) const {
    char* at = m_number;
    if (numero) {
      *at++ = kNumeroSign;
    }
    const std::int32_t value = ParseNumericField(
        record.substr(static_cast<std::size_t>(place.offset), static_cast<std::size_t>(place.width)));
    at = std::to_chars(at, m_number + sizeof m_number, value).ptr;
    return {m_number, static_cast<std::size_t>(at - m_number)};
  }

  PositionMask startMask(const unsigned char* bytes) const {
    PositionMask mask;
#if defined(__SSE2__)
    if (m_startCount <= kParallelStarts) {
      __m128i starts[kParallelStarts];
      for (int i = 0; i < kParallelStarts; ++i) {
        starts[i] = _mm_set1_epi8(static_cast<char>(m_starts[static_cast<std::size_t>(i)]));
      }
      const auto hits = [&](int at) -> std::uint64_t {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, starts[0]), _mm_cmpeq_epi8(chunk, starts[1])),
                                           _mm_or_si128(_mm_cmpeq_epi8(chunk, starts[2]), _mm_cmpeq_epi8(chunk, starts[3])));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
      };
      mask.low = hits(0) | hits(16) << 16 | hits(32) << 32 | hits(48) << 48;
      // The last load starts at 88 so that it ends exactly at kScannedBytes. It reads bytes 88 to
      // 95 a second time, and the OR leaves their bits as they were.
      mask.high = hits(64) | hits(80) << 16 | hits(kScannedBytes - 16) << (kScannedBytes - 16 - 64);
      return mask;
    }
#endif
    for (int at = 0; at < kScannedBytes; ++at) {
      if (m_isStart[bytes[at]]) {
        (at < 64 ? mask.low : mask.high) |= std::uint64_t{1} << (at % 64);
      }
    }
    return mask;
  }

  bool textFieldsMatch(const unsigned char* bytes) const {
    // Where the anchor stands, moved back to where the pattern would start.
    const PositionMask anchors = startMask(bytes);
    const std::size_t back = m_anchor;
    PositionMask starts = anchors;
    // Shifting the mask right by the anchor's offset turns anchors into starts, with bits crossing
    // from high to low. For an offset of 2, an anchor at 65 is bit 1 of high, moves to bit 63 of
    // low and gives start 63. An offset of 0 is left out because a shift by 64 is undefined.
    if (back >= 64) {
      starts = {anchors.high >> (back - 64), 0};
    } else if (back > 0) {
      starts = {anchors.low >> back | anchors.high << (64 - back), anchors.high >> back};
    }
    // Only starts inside the text fields of the searched columns remain; a hit in another field
    // drops out here.
    std::uint64_t low = starts.low & m_textFields.low;
    std::uint64_t high = starts.high & m_textFields.high;
    while (low != 0) {
      if (matchesAt(bytes, std::countr_zero(low))) {
        return true;
      }
      low &= low - 1;
    }
    while (high != 0) {
      if (matchesAt(bytes, 64 + std::countr_zero(high))) {
        return true;
      }
      high &= high - 1;
    }
    return false;
  }

  // Whether the pattern begins at the position and ends within its field's text.
  bool matchesAt(const unsigned char* bytes, int at) const {
    // The position is already known to lie in a text field, so comparing it with the offsets is
    // enough to find which one. This relies on the layout's order: author, title, genre, size,
    // file name.
    const FieldPlace place = at < kTitlePlace.offset   ? kAuthorPlace
                             : at < kGenrePlace.offset ? kTitlePlace
                             : at < kSizePlace.offset  ? kGenrePlace
                                                       : kFileNamePlace;
    const std::string_view field(reinterpret_cast<const char*>(bytes) + place.offset,
                                 static_cast<std::size_t>(place.width));
    const std::size_t end = static_cast<std::size_t>(place.offset) + TrimCharacterField(field).size();
    // A match may not run into the trimmed-off end or the next field. For a field at 20 with 5
    // characters of text the end is 25, and a pattern of 3 can start at 22 at the latest.
    if (static_cast<std::size_t>(at) + m_pattern.size() > end) {
      return false;
    }
    const auto* pattern = reinterpret_cast<const unsigned char*>(m_pattern.data());
    for (std::size_t i = 0; i < m_pattern.size(); ++i) {
      if (m_key[bytes[static_cast<std::size_t>(at) + i]] != pattern[i]) {
        return false;
      }
    }
    return true;
  }

  // A record that the file no longer holds whole: its texts as the table makes them.
  bool matchesDecoded(std::int32_t item) const {
    const BookRecord book = m_table.decode(item, m_texts);
    // The cells must stand in the order of kColumnFields, since m_columns counts from the first.
    const std::string_view cells[kColumnCount] = {book.title(),    book.author(),   book.genre(),  book.sizeText(),
                                                  book.fileName(), book.discText(), book.newText()};
    for (int column = 0; column < m_columns; ++column) {
      if (m_textPattern.inText(cells[column])) {
        return true;
      }
    }
    return false;
  }

  // Held by reference: the table must outlive the matcher.
  const BookTable& m_table;
  int m_columns;
  std::string m_pattern;  // folded
  FoldedPattern m_textPattern;  // the same, for texts made from the record
  std::array<unsigned char, 256> m_key{};  // a file byte as the pattern's bytes are compared with it
  std::array<bool, 256> m_isStart{};
  // The bytes of the anchor, the pattern's rarest letter, which the scan looks for.
  std::size_t m_anchor = 0;
  std::array<unsigned char, kParallelStarts> m_starts{};
  int m_startCount = 0;
  PositionMask m_textFields;
  bool m_size = false;
  bool m_disc = false;
  bool m_isNew = false;
  // Scratch space that the const matches() writes to, so one matcher must not serve two threads at
  // once.
  mutable char m_number[16] = {};
  mutable std::string m_texts;
};

}  // namespace

std::unique_ptr<ListRowMatcher> MatchCatalogueRows(const BookTable& table, int columnCount, std::string_view pattern,
                                                   const unsigned char* fold) {
  // A cut since the last look is seen before the search reads the records.
  table.refreshFile();
  return std::make_unique<CatalogueRowMatcher>(table, columnCount, pattern, fold);
}
