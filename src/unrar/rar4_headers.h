#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "archive_entry_info.h"
#include "header_state.h"

class ArchiveFile;

// The archive header that follows the RAR 1.5-4.x signature. unarr only warns about a broken
// one, so it is checked here.
HeaderState CheckRar4MainHeader(const ArchiveFile& file);

// Parses one whole file header block (from HEAD_CRC to the end of HEAD_SIZE). Gives nothing when
// the block is not a file header, is too short for its fields or fails its CRC.
std::optional<ArchiveEntryInfo> ParseRar4FileHeader(const std::uint8_t* block, std::size_t size);

// Reads and parses the file header block that starts at `offset`; `dataOffset`, when given, gets
// where the file's packed data begins, right after the block.
std::optional<ArchiveEntryInfo> ReadRar4FileHeader(const ArchiveFile& file, std::uint64_t offset,
                                                   std::uint64_t* dataOffset = nullptr);

// The method byte of a file stored without compression.
inline constexpr std::uint32_t kRar4MethodStored = 0x30;
// File header flags: the file goes on from the previous volume, or into the next one.
inline constexpr std::uint32_t kRar4FlagSplit = 0x0003;
