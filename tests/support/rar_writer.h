#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes RAR archives in the RAR 1.5-4.x block format with method "store": a marker block, the
// archive header, one file header plus data per entry, and the end block. Options break the
// archive on purpose for tests of the readers.
struct RarEntry {
  std::string name;  // stored as given (ASCII or OEM bytes)
  std::vector<std::uint8_t> data;
};

struct RarWriteOptions {
  bool breakFirstHeaderCrc = false;  // the first file header's CRC does not match
  bool breakFirstDataCrc = false;    // the first file's data CRC does not match
  std::optional<std::size_t> truncateAt;  // cut the archive after this many bytes
  bool endBlock = true;
};

std::vector<std::uint8_t> WriteStoredRar(const std::vector<RarEntry>& entries,
                                         const RarWriteOptions& options = {});
