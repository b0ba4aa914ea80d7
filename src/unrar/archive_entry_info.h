#pragma once

#include <cstdint>
#include <string>

// What the API reports about one file of an archive, gathered by either reader.
struct ArchiveEntryInfo {
  std::string name;  // as stored: OEM bytes in RAR 1.5-4.x, UTF-8 in RAR 5
  std::uint64_t packSize = 0;
  std::uint64_t unpSize = 0;
  std::uint32_t flags = 0;  // the RAR 1.5-4.x file header flags; for RAR 5 the same bits where known
  std::uint32_t hostOS = 0;
  std::uint32_t fileCRC = 0;
  std::uint32_t fileTime = 0;  // MS-DOS date and time
  std::uint32_t unpVer = 0;
  std::uint32_t method = 0;
  std::uint32_t fileAttr = 0;
  bool encrypted = false;
};

// File header flags of the RAR 1.5-4.x format that the API passes on as they are.
inline constexpr std::uint32_t kEntryFlagEncrypted = 0x0004;
inline constexpr std::uint32_t kEntryFlagDirectory = 0x00E0;
