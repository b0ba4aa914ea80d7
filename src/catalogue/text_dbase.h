#pragma once

#include "catalogue/block_file_reader.h"
#include "catalogue/catalogue_record.h"

#include <cstdint>

// Reads the catalogue file record by record. Only the header length and the record length are
// taken from the header; the number of records comes from the length of the file, the place of
// each field from CatalogueLayout. A record is parsed where its bytes were read and kept only
// until the next one: whoever keeps the texts copies them, once.
class Text_DBase {
 public:
  Text_DBase() = default;
  ~Text_DBase();
  Text_DBase(const Text_DBase&) = delete;
  Text_DBase& operator=(const Text_DBase&) = delete;

  // The number of whole records, or 0 when the file cannot be opened, holds no whole record or
  // has a header that no record can be read with.
  std::int32_t open(const char* path, FileWindow window = {});
  // Record i, valid until the next get() or release(). Index entries names no record and gives
  // nullptr, as does a negative one; an index above entries ends the process.
  const CatalogueRecord* get(std::int32_t i);
  // Forgets the records: entries() is 0 afterwards.
  void release();

  std::int32_t entries() const { return m_entries; }

 private:
  // Parses the record whose first field byte lies at offset. Only bytes that were read are
  // decoded: a field beyond the end of the file gives an empty text or 0.
  void readRecord(std::int64_t offset);

  // H + 1, the offset of the first field byte of record 0 (kept wider than the header's 16 bits,
  // since H + 1 may not fit there).
  std::int32_t m_headerSize = 0;
  std::int16_t m_recordLength = 0;
  BlockFileReader m_file;
  std::int32_t m_entries = 0;
  CatalogueRecord m_record;
};
