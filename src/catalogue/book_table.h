#pragma once

#include "catalogue/block_file_reader.h"
#include "catalogue/book_record.h"
#include "catalogue/chunked_arena.h"
#include "catalogue/text_dbase.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class BookTable;
class CancelSignal;
class MessageBoxSeam;
struct CatalogueRecord;

// What the catalogue load tells the book list while it runs, in this order: the record count
// before the first record, then every finished record in ascending order. Or only that the file
// could not be opened.
class CatalogueLoadListener {
 public:
  virtual ~CatalogueLoadListener() = default;
  virtual void onOpenFailed() {}
  virtual void onRecordCount(std::int32_t /*count*/) {}
  virtual void onRecord(const BookRecord& /*record*/) {}
  // Records first to end - 1 are finished. By default each is reported to onRecord, which makes
  // its BookRecord (the plain CatalogueLoadListener makes none): a listener that needs only the
  // indices overrides this instead.
  virtual void onRecords(const BookTable& table, std::int32_t first, std::int32_t end);
};

// The catalogue as a view of its file: the file is mapped, and a record's texts are converted to
// code page 1251 only when its BookRecord is first asked for (the rows painted, the books opened);
// sorting and searching read the records' bytes instead (recordBytes). A BookRecord, once made,
// stays where it is until the table goes, at its record index.
class BookTable {
 public:
  static constexpr const char* kCatalogueFileName = "textsr.dbf";

  BookTable();
  ~BookTable();
  BookTable(const BookTable&) = delete;
  BookTable& operator=(const BookTable&) = delete;

  // Opens the catalogue at path (the program passes the bare name, so the current directory
  // decides) and reads every page of it once, so that the file is in memory before the list
  // shows. On failure shows "Can't open textsr.dbf" followed by the folder it was looked in, in
  // parentheses, with the caption "Error", and gives false; the table then stays empty. A table is
  // filled once: on a table that holds records, load changes nothing, reports nothing and gives
  // false, so that the records handed out stay valid. A cancel seen during the load (looked at
  // every few thousand records) drops what was read and gives false; the table is then as it was
  // before, empty. The window, when given, is where the catalogue lies in the file (inside a disc
  // image).
  bool load(const char* path, MessageBoxSeam& messages, CatalogueLoadListener& listener,
            const CancelSignal* cancel = nullptr, FileWindow window = {});

  std::int32_t count() const { return m_count; }
  // No bounds check: the index must come from the table itself. Safe from any thread.
  const BookRecord& operator[](std::int32_t i) const {
    const BookRecord* group = m_groups[static_cast<std::size_t>(i) / kGroupSize].load(std::memory_order_acquire);
    if (group == nullptr) {
      group = makeGroup(i / kGroupSize);
    }
    return group[i % kGroupSize];
  }
  // For indices from elsewhere (the settings): nullptr outside the table.
  const BookRecord* find(std::int32_t i) const { return (i >= 0 && i < m_count) ? &(*this)[i] : nullptr; }

  // Record i as operator[] gives it, but made afresh with its texts in storage and kept nowhere:
  // for work that visits every record once.
  BookRecord decode(std::int32_t i, std::string& storage) const;
  // The same from a record's bytes (Text_DBase::recordBytes) read elsewhere, as record i.
  static BookRecord DecodeRecord(std::string_view bytes, std::int32_t i, std::string& storage);

  // The bytes of record i in the file (code page 866), from its first field on, at the offsets of
  // CatalogueLayout: a whole record, or a shorter one when the file has been cut since it was
  // opened, and then only decode() and operator[] read it right. refreshFile() looks for a cut.
  std::string_view recordBytes(std::int32_t i) const { return m_file.recordBytes(i); }
  void refreshFile() const { m_file.file().refresh(); }

 private:
  // Records are made in groups that share one allocation: few enough to make for a screenful,
  // and a sampling of every few hundred rows (the column fit) makes only a few thousand.
  static constexpr std::int32_t kGroupSize = 8;

  const BookRecord* makeGroup(std::int32_t group) const;
  void fill(BookRecord& book, std::int32_t i, const CatalogueRecord& record, char* block) const;
  void clear();

  Text_DBase m_file;
  std::int32_t m_count = 0;
  std::unique_ptr<std::atomic<const BookRecord*>[]> m_groups;
  // The records made and their texts; chunks never move, so the views stay valid.
  mutable std::mutex m_making;
  mutable ChunkedArena m_storage;
};
