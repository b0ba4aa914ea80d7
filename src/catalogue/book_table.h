#pragma once

#include "catalogue/block_file_reader.h"
#include "catalogue/book_record.h"
#include "catalogue/chunked_arena.h"

#include <cstdint>

class CancelSignal;
class MessageBoxSeam;
struct CatalogueRecord;

// What the catalogue load tells the book list while it runs, in this order: the record count
// before the first record, then every finished record in ascending order. Or only that the file
// could not be opened. While the load runs, only the records reported so far are made.
class CatalogueLoadListener {
 public:
  virtual ~CatalogueLoadListener() = default;
  virtual void onOpenFailed() {}
  virtual void onRecordCount(std::int32_t /*count*/) {}
  virtual void onRecord(const BookRecord& /*record*/) {}
};

// The catalogue in memory: one BookRecord per record, at its record index.
class BookTable {
 public:
  static constexpr const char* kCatalogueFileName = "textsr.dbf";

  BookTable();
  ~BookTable();
  BookTable(const BookTable&) = delete;
  BookTable& operator=(const BookTable&) = delete;

  // Reads the catalogue at path (the program passes the bare name, so the current directory
  // decides). On failure shows "Can't open textsr.dbf" followed by the folder it was looked in, in
  // parentheses, with the caption "Error", and gives false; the table then
  // stays empty. A table is filled once: on a table that holds records, load changes nothing,
  // reports nothing and gives false, so that the records handed out stay valid. A cancel seen
  // during the load (looked at every few thousand records) drops what was read and gives false;
  // the table is then as it was before, empty.
  // The window, when given, is where the catalogue lies in the file (inside a disc image).
  bool load(const char* path, MessageBoxSeam& messages, CatalogueLoadListener& listener,
            const CancelSignal* cancel = nullptr, FileWindow window = {});

  std::int32_t count() const { return m_count; }
  // No bounds check: the index must come from the table itself.
  const BookRecord& operator[](std::int32_t i) const { return m_records[i]; }
  // For indices from elsewhere (the settings): nullptr outside the table.
  const BookRecord* find(std::int32_t i) const {
    return (i >= 0 && i < m_count) ? &m_records[i] : nullptr;
  }

 private:
  void fill(BookRecord& book, std::int32_t i, const CatalogueRecord& record);

  // The records and every text of them, each stored once; chunks never move, so the views stay
  // valid.
  ChunkedArena m_storage;
  BookRecord* m_records = nullptr;
  std::int32_t m_count = 0;
};
