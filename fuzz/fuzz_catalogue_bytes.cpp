// The book list's search and sort keys on a catalogue's bytes against the same work on the texts
// the list shows, on records of arbitrary bytes: they must agree on every record. The input is a
// pattern (its length in the first byte, at most 15), a byte of flags (the folding: none, the
// find's or the filter's; the columns searched) and the records, 104 bytes each, without their deletion flags.
#include "catalogue/book_table.h"
#include "lists/ansi_lower_case.h"
#include "lists/catalogue_row_search.h"
#include "lists/catalogue_sort_keys.h"
#include "lists/column_sort_keys.h"
#include "lists/folded_text_ranks.h"
#include "lists/row_text_search.h"
#include "platform/leading_int.h"
#include "platform/message_box.h"
#include "support/dbase_writer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kColumns = 7;
constexpr std::size_t kFieldBytes = 104;  // a record after its deletion flag

class NoMessages final : public MessageBoxSeam {
 public:
  MessageAnswer show(std::string_view, std::string_view, MessageButtons, MessageOwner) override { return {}; }
};

int InputFile() {
  static const int fd = [] {
    const int created = ::memfd_create("fuzz_catalogue_bytes", 0);
    if (created < 0) {
      std::abort();
    }
    return created;
  }();
  return fd;
}

void Require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t patternLength = std::min<std::size_t>(data[0] % 16, size - 2);
  const std::string pattern(reinterpret_cast<const char*>(data) + 1, patternLength);
  const std::uint8_t flags = data[1 + patternLength];
  const unsigned char* const folds[] = {nullptr, AnsiLowerTable(), AnsiLowerYoTable()};
  const unsigned char* fold = folds[(flags & 3) % 3];
  const int columnCount = 1 + (flags >> 2) % kColumns;
  const std::string_view records(reinterpret_cast<const char*>(data) + 2 + patternLength, size - 2 - patternLength);
  if (records.size() < kFieldBytes) {
    return 0;
  }
  // The header the disc's files have, then the records as they come.
  const std::vector<unsigned char> header = WriteCatalogue({}, CatalogueFileOptions{{}, {}, {}, false});
  std::string file(header.begin(), header.end());
  for (std::size_t at = 0; at + kFieldBytes <= records.size(); at += kFieldBytes) {
    file += ' ';
    file.append(records.substr(at, kFieldBytes));
  }
  const int fd = InputFile();
  Require(::ftruncate(fd, 0) == 0 && ::pwrite(fd, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  BookTable table;
  NoMessages messages;
  CatalogueLoadListener listener;
  Require(table.load(path.c_str(), messages, listener));
  std::vector<std::array<std::string_view, kColumns>> cells;
  for (std::int32_t i = 0; i < table.count(); ++i) {
    const BookRecord& book = table[i];
    cells.push_back({book.title(), book.author(), book.genre(), book.sizeText(), book.fileName(), book.discText(),
                     book.newText()});
  }
  const FoldedPattern folded(pattern, fold);
  const auto matcher = MatchCatalogueRows(table, columnCount, pattern, fold);
  for (std::int32_t i = 0; i < table.count(); ++i) {
    bool expected = false;
    for (int column = 0; column < columnCount && !expected; ++column) {
      expected = folded.inText(cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(column)]);
    }
    Require(matcher->matches(i) == expected);
  }
  for (int column = 0; column < kColumns; ++column) {
    std::vector<std::string_view> texts;
    for (const auto& row : cells) {
      texts.push_back(row[static_cast<std::size_t>(column)]);
    }
    ColumnSortKeys keys;
    if (column == 3) {
      Require(ReadCatalogueSortKeys(table, column, true, table.count(), keys));
      for (std::size_t i = 0; i < texts.size(); ++i) {
        Require(keys.values[i] == ReadLeadingInt(texts[i]).value);
      }
      continue;
    }
    Require(ReadCatalogueSortKeys(table, column, false, table.count(), keys));
    const FoldedTextRanks expected = RankFoldedTexts(texts);
    Require(keys.rankCount == expected.rankCount && keys.ranks == expected.ranks);
  }
  return 0;
}
