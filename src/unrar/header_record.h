#pragma once

#include <cstddef>
#include <string_view>

#include "archive_entry_info.h"
#include "unrar_api.h"

// Copies `text` into a fixed field, cut to fit and always NUL-terminated.
template <std::size_t N>
void CopyIntoField(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, length);
  for (std::size_t i = length; i < N; ++i) {
    field[i] = '\0';
  }
}

// Fills the caller's header record for one file. Sizes above 4 GiB keep their low 32 bits, as
// the record has no room for more; file comments are never reported.
void FillHeaderRecord(const ArchiveEntryInfo& entry, std::string_view archiveName,
                      RARHeaderData& record);
