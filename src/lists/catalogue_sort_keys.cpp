#include "lists/catalogue_sort_keys.h"

#include "catalogue/book_table.h"
#include "catalogue/catalogue_record.h"
#include "catalogue/text_dbase.h"
#include "catalogue/field_decoding.h"
#include "lists/catalogue_fields.h"
#include "lists/column_sort_keys.h"
#include "lists/folded_text_ranks.h"
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string_view FieldOf(std::string_view record, FieldPlace place) {
  return record.substr(static_cast<std::size_t>(place.offset), static_cast<std::size_t>(place.width));
}

// A record's number, parsed where the file holds it whole.
std::int32_t NumberOf(const BookTable& table, std::int32_t i, FieldPlace place, std::string& texts) {
  const std::string_view record = table.recordBytes(i);
  if (record.size() >= static_cast<std::size_t>(kMinimumRecordLength)) {
    return ParseNumericField(FieldOf(record, place));
  }
  const BookRecord book = table.decode(i, texts);
  return place.offset == kSizePlace.offset ? book.size : place.offset == kDiscPlace.offset ? book.disc : book.isNew;
}

// A field's text as the reader trims it, in the file's code page, from the record's bytes.
std::string_view RawText(std::string_view record, FieldDestination field, FieldPlace place) {
  if (record.size() >= static_cast<std::size_t>(kMinimumRecordLength)) {
    return TrimCharacterField(FieldOf(record, place));
  }
  CatalogueRecord decoded;  // cut short by a change of the file: what the reader makes of it
  Text_DBase::Decode(record, decoded);
  switch (field) {
    case FieldDestination::Title: return decoded.title;
    case FieldDestination::Author: return decoded.author;
    case FieldDestination::Genre: return decoded.genre;
    default: return decoded.fileName;
  }
}

// Code page 866 as the list's texts (1251) have it.
const unsigned char* OemToAnsiTable() {
  static const auto table = [] {
    std::array<unsigned char, 256> bytes{};
    for (int byte = 0; byte < 256; ++byte) {
      bytes[static_cast<std::size_t>(byte)] = OemByteToAnsi(static_cast<unsigned char>(byte));
    }
    return bytes;
  }();
  return table.data();
}

// A text column: the texts where the file holds them, ranked as their conversions would be, each
// record read once.
void RankTextField(const BookTable& table, FieldDestination field, FieldPlace place, std::int32_t count,
                   ColumnSortKeys& keys) {
  FoldedTextRanker ranker(OemToAnsiTable());
  std::vector<std::uint32_t> groups(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    groups[static_cast<std::size_t>(i)] = ranker.add(RawText(table.recordBytes(i), field, place));
  }
  FoldedTextRanks ranked = ranker.finish(std::move(groups));
  keys.ranks = std::move(ranked.ranks);
  keys.rankCount = ranked.rankCount;
}

// A column whose text a small number makes ("№%d", "Да"): the texts of the numbers that occur
// are ranked, and every record takes its number's rank.
template <typename TextOf>
void RankNumberTexts(const BookTable& table, FieldPlace place, std::int32_t lowest, std::int32_t highest,
                     std::int32_t count, TextOf textOf, ColumnSortKeys& keys) {
  const auto span = static_cast<std::size_t>(highest - lowest + 1);
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  std::vector<bool> present(span, false);
  std::string decoded;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t value = std::clamp(NumberOf(table, i, place, decoded), lowest, highest);
    values[static_cast<std::size_t>(i)] = value;
    present[static_cast<std::size_t>(value - lowest)] = true;
  }
  std::vector<std::string> distinct;
  std::vector<std::uint32_t> slotOf(span, 0);
  for (std::size_t at = 0; at < span; ++at) {
    if (present[at]) {
      slotOf[at] = static_cast<std::uint32_t>(distinct.size());
      distinct.push_back(textOf(static_cast<std::int32_t>(at) + lowest));
    }
  }
  const std::vector<std::string_view> views(distinct.begin(), distinct.end());
  const FoldedTextRanks ranked = RankFoldedTexts(views);
  keys.ranks.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    keys.ranks[i] = ranked.ranks[slotOf[static_cast<std::size_t>(values[i] - lowest)]];
  }
  keys.rankCount = ranked.rankCount;
}

// The widest value a numeric field of the width holds, and the lowest (a minus and digits).
std::int32_t Highest(FieldPlace place) {
  std::int32_t highest = 1;
  for (int digit = 0; digit < place.width; ++digit) {
    highest *= 10;
  }
  return highest - 1;
}

}  // namespace

bool ReadCatalogueSortKeys(const BookTable& table, int column, bool numeric, std::int32_t count, ColumnSortKeys& keys) {
  if (column < 0 || column >= static_cast<int>(std::size(kColumnFields)) || count > table.count()) {
    return false;
  }
  const FieldDestination field = kColumnFields[static_cast<std::size_t>(column)];
  keys = ColumnSortKeys();
  keys.numeric = numeric;
  table.refreshFile();
  if (numeric) {
    if (field != FieldDestination::Size) {
      return false;
    }
    // The size's text is its number written out, so the number it begins with is the size.
    keys.values.resize(static_cast<std::size_t>(count));
    std::string decoded;
    for (std::int32_t i = 0; i < count; ++i) {
      keys.values[static_cast<std::size_t>(i)] = NumberOf(table, i, kSizePlace, decoded);
    }
    return true;
  }
  switch (field) {
    case FieldDestination::Title: RankTextField(table, field, kTitlePlace, count, keys); return true;
    case FieldDestination::Author: RankTextField(table, field, kAuthorPlace, count, keys); return true;
    case FieldDestination::Genre: RankTextField(table, field, kGenrePlace, count, keys); return true;
    case FieldDestination::FileName: RankTextField(table, field, kFileNamePlace, count, keys); return true;
    case FieldDestination::Disc:
      RankNumberTexts(table, kDiscPlace, -Highest({0, kDiscPlace.width - 1}), Highest(kDiscPlace), count,
                      [](std::int32_t disc) {
                        char text[16] = {'\xB9'};
                        return std::string(text, std::to_chars(text + 1, text + sizeof text, disc).ptr);
                      }, keys);
      return true;
    case FieldDestination::IsNew:
      RankNumberTexts(table, kIsNewPlace, -Highest({0, kIsNewPlace.width - 1}), Highest(kIsNewPlace), count,
                      [](std::int32_t isNew) { return std::string(isNew != 0 ? "\xC4\xE0" : ""); }, keys);
      return true;
    default:
      return false;
  }
}
