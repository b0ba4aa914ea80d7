#pragma once

#include "catalogue/block_file_reader.h"
#include "catalogue/catalogue_record.h"
#include "catalogue/mapped_file.h"

#include <cstdint>

// Reads the catalogue file record by record. Only the header length and the record length are
// taken from the header; the number of records comes from the length of the file, the place of
// each field from CatalogueLayout. The file is mapped (MappedFile), and a record is parsed where
// its bytes lie: whoever keeps the texts copies them, once.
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
  // Forgets the records and lets the file go.
  void close();

  std::int32_t entries() const { return m_entries; }

  // The bytes of record i (0 <= i < entries) from its first field on, as many as the record is
  // long, or fewer when the file has been cut since it was opened (the length is not looked at
  // anew: file().refresh() does that).
  std::string_view recordBytes(std::int32_t i) const {
    return m_file.bytes(m_headerSize + std::int64_t{m_recordLength} * i, static_cast<std::size_t>(m_recordLength));
  }
  std::int32_t recordLength() const { return m_recordLength; }
  const MappedFile& file() const { return m_file; }

  // Parses a record's bytes (recordBytes). Only the bytes given are decoded: a field beyond them
  // gives an empty text or 0. The texts look into the bytes.
  static void Decode(std::string_view bytes, CatalogueRecord& record);

 private:
  // H + 1, the offset of the first field byte of record 0 (kept wider than the header's 16 bits,
  // since H + 1 may not fit there).
  std::int32_t m_headerSize = 0;
  std::int16_t m_recordLength = 0;
  MappedFile m_file;
  std::int32_t m_entries = 0;
  CatalogueRecord m_record;
};
