#pragma once

#include "catalogue/catalogue_record.h"

#include <cstdint>
#include <cstdio>

// Reads the catalogue file record by record. Only the header length and the record length are
// taken from the header; the number of records comes from the length of the file, the place of
// each field from CatalogueLayout. Each record is read at most once and kept until release().
class Text_DBase {
 public:
  Text_DBase();
  ~Text_DBase();
  Text_DBase(const Text_DBase&) = delete;
  Text_DBase& operator=(const Text_DBase&) = delete;

  // The number of whole records, or 0 when the file cannot be opened, holds no whole record or
  // has a header that no record can be read with.
  std::int32_t open(const char* path);
  // Record i, owned by the reader until release(). Index entries names no record and gives
  // nullptr; an index above entries ends the process.
  const CatalogueRecord* get(std::int32_t i);
  void release();

  std::int32_t entries() const { return m_entries; }

 private:
  // (implementation members follow)
};
