// The book list's sorts and searches on the catalogue file's bytes against the same work on the
// texts that the list shows, and those texts against the reader's records converted at once, on
// catalogues with every kind of byte a field can hold.
#include "catalogue/book_table.h"
#include "catalogue/text_dbase.h"
#include "lists/catalogue_row_search.h"
#include "lists/list_row_model.h"
#include "lists/catalogue_sort_keys.h"
#include "lists/column_sort_keys.h"
#include "lists/folded_text_ranks.h"
#include "lists/row_text_search.h"
#include "lists/ansi_lower_case.h"
#include "lists/book_list_columns.h"
#include "lists/book_list_ctrl.h"
#include "platform/settings_store.h"
#include "ui_base/long_operation_runner.h"
#include "platform/codepage.h"
#include "platform/leading_int.h"
#include "support/dbase_writer.h"
#include "support/recorders.h"
#include "support/synthetic_catalogue.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 7;

CatalogueRow RawRow(std::string author, std::string title, std::string genre, std::string size, std::string fileName,
                    std::string disc, std::string isNew) {
  CatalogueRow row;
  row.author = std::move(author);
  row.title = std::move(title);
  row.genre = std::move(genre);
  row.size = std::move(size);
  row.fileName = std::move(fileName);
  row.disc = std::move(disc);
  row.isNew = std::move(isNew);
  return row;
}

// Rows in code page 866 as a damaged or unusual disc may hold them: box drawing and signs that
// 1251 lacks (they become '+', '#', '|', '-', '=' or '?', like the ASCII bytes themselves), Ё,
// capitals of both alphabets, zero bytes, full-width and blank fields, numbers with signs, leading
// zeros or trailing junk.
std::vector<CatalogueRow> UnusualRows() {
  const std::string boxes = "\xB3\xC4\xC5\xDB\xF9\xFB\xFE\xCD";  // │─┼█∙√■═
  return {
      MakeCatalogueRow("Толстой Л.Н.", "Война и мир", "классика", 5, "VOINA", 2, 0),
      MakeCatalogueRow("ЁЛКИН А.", "ёлка и Ёж", "Фантастика", 12, "ELKA", 1, 1),
      RawRow("a+b|c-d=e?f#g", "Box " + boxes + " end", "x" + boxes, "0012", "A+B", "01", "2"),
      RawRow("A" + std::string(19, 'Z'), std::string(55, '\xE0'), std::string(10, 'Q'), "99999999", "FULLNAME", "12",
             "1"),
      RawRow("", "", "", "", "", "", ""),
      RawRow("zero\0byte" + std::string(1, '\0'), std::string("in\0the title", 12), " lead", "+42", "  ", "-1", "-"),
      RawRow("MiXeD CaSe", "ABCabc\x80\xA0\x9F\xEF", "\xF0\xF1", "12.5", "a b", "2", "0"),
      RawRow("-12", "12 34", "1", "-3", "735", "9", "7"),
      RawRow("\xB9\xFC", "\xFC 5", "\xFC", "5", "N5", "5", "1"),  // 0xFC is №
      // What the box drawing becomes, as ASCII bytes in the file, and in another case: the same
      // texts in the list.
      RawRow("A+B|C-D=E?F#G", "Box |-+#??#= end", "x|-+#??#=", "7", "a+b", "1", "0"),
      RawRow("a" + boxes, "box " + boxes + " END", "X" + boxes, "7", "A" + boxes.substr(0, 2), "1", "0"),
  };
}

class CatalogueBytes : public ::testing::Test {
 protected:
  void load(const std::string& path) {
    CatalogueLoadListener listener;
    ASSERT_TRUE(m_table.load(path.c_str(), m_messages, listener));
    // The texts as the list shows them, made for every record.
    for (std::int32_t i = 0; i < m_table.count(); ++i) {
      const BookRecord& book = m_table[i];
      m_cells.push_back({std::string(book.title()), std::string(book.author()), std::string(book.genre()),
                         std::string(book.sizeText()), std::string(book.fileName()), std::string(book.discText()),
                         std::string(book.newText())});
    }
  }

  // The search of the texts, as the list searches cells that it has as texts.
  bool textsHold(std::int32_t i, int columnCount, const std::string& pattern, const unsigned char* fold) const {
    const FoldedPattern folded(pattern, fold);
    for (int column = 0; column < columnCount; ++column) {
      if (folded.inText(m_cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(column)])) {
        return true;
      }
    }
    return false;
  }

  void expectSearchesAgree(const std::vector<std::string>& patterns) {
    // As they are (the find that matches case), lowercased (the find), and with ё as е (the filter).
    const std::pair<const unsigned char*, const char*> folds[] = {
        {nullptr, " match case"}, {AnsiLowerTable(), ""}, {AnsiLowerYoTable(), " yo as ye"}};
    for (const std::string& pattern : patterns) {
      for (const auto& [fold, foldName] : folds) {
        for (const int columnCount : {1, 3, 5, kColumns}) {
          const auto matcher = MatchCatalogueRows(m_table, columnCount, pattern, fold);
          int found = 0;
          for (std::int32_t i = 0; i < m_table.count(); ++i) {
            const bool expected = textsHold(i, columnCount, pattern, fold);
            found += expected ? 1 : 0;
            ASSERT_EQ(matcher->matches(i), expected)
                << "pattern '" << AnsiToShownUtf8(pattern) << "' record " << i << " columns " << columnCount
                << foldName;
          }
          m_everFound = m_everFound || found > 0;
        }
      }
    }
  }

  void expectSortKeysAgree() {
    for (int column = 0; column < kColumns; ++column) {
      SCOPED_TRACE(column);
      std::vector<std::string_view> texts;
      for (const auto& cells : m_cells) {
        texts.push_back(cells[static_cast<std::size_t>(column)]);
      }
      ColumnSortKeys keys;
      if (column == 3) {
        ASSERT_TRUE(ReadCatalogueSortKeys(m_table, column, true, m_table.count(), keys));
        ASSERT_EQ(keys.values.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
          EXPECT_EQ(keys.values[i], ReadLeadingInt(texts[i]).value) << i;
        }
        continue;
      }
      ASSERT_TRUE(ReadCatalogueSortKeys(m_table, column, false, m_table.count(), keys));
      const FoldedTextRanks expected = RankFoldedTexts(texts);
      EXPECT_EQ(keys.rankCount, expected.rankCount);
      EXPECT_EQ(keys.ranks, expected.ranks);
    }
  }

  // Pieces of the texts as they are and lowercased, and texts that may stand nowhere.
  std::vector<std::string> patternsFromTexts(std::size_t stride) const {
    std::set<std::string> patterns = {"",     "\xFD\xFE\xFF", "+",  "#", "?",  "|",     "-",  "=", "1",
                                      "12",   "0012",         "42", "5", "\xB9", "\xB9" "1", "\xC4", "\xE4\xE0",
                                      "\xC4\xC0", "-1", "-3",  "a b", "Z ", "zero", "  ", std::string(1, '\0')};
    for (std::size_t i = 0; i < m_cells.size(); i += stride) {
      for (const std::string& text : m_cells[i]) {
        for (std::size_t at = 0; at < text.size(); at += 3) {
          for (const std::size_t length : {1u, 2u, 5u}) {
            const std::string piece = text.substr(at, length);
            patterns.insert(piece);
            patterns.insert(AnsiLowered(piece));
          }
        }
      }
    }
    return {patterns.begin(), patterns.end()};
  }

  BookTable m_table;
  RecordingMessageBox m_messages;
  std::vector<std::array<std::string, kColumns>> m_cells;
  bool m_everFound = false;
};

TEST_F(CatalogueBytes, TheTextsMadeOnDemandAreTheReadersRecordsConverted) {
  TempDir dir;
  const std::string path = dir.write("textsr.dbf", WriteCatalogue(UnusualRows()));
  load(path);
  Text_DBase reader;
  ASSERT_EQ(reader.open(path.c_str()), m_table.count());
  for (std::int32_t i = 0; i < m_table.count(); ++i) {
    SCOPED_TRACE(i);
    const CatalogueRecord* record = reader.get(i);
    ASSERT_NE(record, nullptr);
    std::string title(record->title), author(record->author), genre(record->genre), fileName(record->fileName);
    OemToAnsi(title);
    OemToAnsi(author);
    OemToAnsi(genre);
    OemToAnsi(fileName);
    const std::array<std::string, kColumns> expected = {
        title, author, genre, std::to_string(record->size), fileName, "\xB9" + std::to_string(record->disc),
        record->isNew != 0 ? "\xC4\xE0" : ""};
    EXPECT_EQ(m_cells[static_cast<std::size_t>(i)], expected);
    std::string storage;
    const BookRecord decoded = m_table.decode(i, storage);
    EXPECT_EQ(decoded.title(), m_table[i].title());
    EXPECT_EQ(decoded.discText(), m_table[i].discText());
    EXPECT_EQ(decoded.size, record->size);
    EXPECT_EQ(decoded.isNew, record->isNew);
    EXPECT_EQ(decoded.recordIndex, i);
  }
  // Made once, and kept where they are.
  EXPECT_EQ(&m_table[3], &m_table[3]);
  EXPECT_EQ(m_table[3].title().data(), m_table[3].title().data());
}

// The column fit reads its sample's texts once, made apart from the records that the rows keep:
// they are the texts the rows show.
TEST_F(CatalogueBytes, TheTextsReadOnceAreTheTextsTheRowsShow) {
  TempDir dir;
  const std::string path = dir.write("textsr.dbf", WriteCatalogue(UnusualRows()));
  MemorySettingsStore settings;
  CBookListCtrl list(settings);
  list.InsertColumns(BookListColumns);
  RecordingProgress progress;
  InPlaceOperation operation(m_messages, progress);
  ASSERT_EQ(list.LoadCatalogue(m_table, operation, path.c_str()), 1);
  ASSERT_EQ(list.itemCount(), static_cast<int>(UnusualRows().size()));
  for (int row = 0; row < list.itemCount(); ++row) {
    std::string storage;
    std::array<std::string_view, kColumns> texts;
    list.rowModel().source().textsOnce(list.rowModel().itemAt(row), storage, texts);
    for (int column = 0; column < kColumns; ++column) {
      EXPECT_EQ(texts[static_cast<std::size_t>(column)], list.itemText(row, column)) << row << ", " << column;
    }
  }
}

TEST_F(CatalogueBytes, TheSearchOnTheBytesFindsWhatTheSearchOfTheTextsFinds) {
  TempDir dir;
  load(dir.write("textsr.dbf", WriteCatalogue(UnusualRows())));
  expectSearchesAgree(patternsFromTexts(1));
  expectSearchesAgree({"\xE5\xEB\xEA", "\xB8\xE6"});  // "елк" and "ёж": ё against е
  EXPECT_TRUE(m_everFound);
}

TEST_F(CatalogueBytes, TheSortKeysFromTheBytesAreTheKeysOfTheTexts) {
  TempDir dir;
  load(dir.write("textsr.dbf", WriteCatalogue(UnusualRows())));
  expectSortKeysAgree();
}

TEST_F(CatalogueBytes, TheSyntheticCatalogueSortsAndSearchesAlikeOnBytesAndTexts) {
  const std::string& path = SyntheticCatalogue(3000);
  ASSERT_FALSE(path.empty());
  load(path);
  ASSERT_EQ(m_table.count(), 3000);
  expectSortKeysAgree();
  expectSearchesAgree(patternsFromTexts(97));
  EXPECT_TRUE(m_everFound);
}

// A record that the file no longer holds whole is searched and sorted as the table reads it.
TEST_F(CatalogueBytes, ACatalogueCutAfterItsLoadSearchesAndSortsWhatItStillHolds) {
  TempDir dir;
  std::vector<CatalogueRow> rows;
  for (int i = 0; i < 50; ++i) {
    rows.push_back(MakeCatalogueRow("author" + std::to_string(i), "title" + std::to_string(i), "g", 10 * i,
                                    "F" + std::to_string(i), 1 + i % 2, i % 3 == 0 ? 1 : 0));
  }
  const std::string path = dir.write("textsr.dbf", WriteCatalogue(rows));
  CatalogueLoadListener listener;
  ASSERT_TRUE(m_table.load(path.c_str(), m_messages, listener));
  // Inside record 40's title.
  std::filesystem::resize_file(path, 257 + 105 * 40 + 1 + 20 + 4);
  for (std::int32_t i = 0; i < m_table.count(); ++i) {
    const BookRecord& book = m_table[i];
    m_cells.push_back({std::string(book.title()), std::string(book.author()), std::string(book.genre()),
                       std::string(book.sizeText()), std::string(book.fileName()), std::string(book.discText()),
                       std::string(book.newText())});
  }
  EXPECT_EQ(m_cells[40][0], "titl");
  EXPECT_EQ(m_cells[45][1], "");
  expectSortKeysAgree();
  expectSearchesAgree({"titl", "title4", "author4", "0", "\xB9", "\xC4\xE0", "  "});
}

}  // namespace
