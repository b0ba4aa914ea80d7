#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "archive_entry_info.h"

// Receives the unpacked data of a file piece by piece, in order; answers false to stop.
using ChunkSink = std::function<bool(unsigned char* data, std::size_t size)>;
// Where the next piece is to be unpacked, kUnpackChunkSize bytes, when the receiver wants the
// pieces in place; nothing to stop. Without one the reader uses a buffer of its own.
using ChunkSpace = std::function<unsigned char*()>;

// Pieces are at most this long, so that any file streams with bounded memory.
inline constexpr std::size_t kUnpackChunkSize = 64 * 1024;

// Where the bytes of a file stored as they are lie in the archive: whoever has the archive's bytes
// can take them from there, and check them against the file's CRC, without the reader.
struct StoredRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// One archive being read file by file, in archive order, by one of the unpacking libraries.
// Results are the API's codes.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  // Moves to the next file (folders are passed over): ERAR_SUCCESS with `entry` filled,
  // ERAR_END_ARCHIVE after the last one, ERAR_BAD_DATA when a header is damaged. After an end or
  // a damaged header every further call gives the same result.
  virtual int nextEntry(ArchiveEntryInfo& entry) = 0;

  // Unpacks the file that nextEntry() reached last, handing it to `sink`: ERAR_SUCCESS,
  // ERAR_BAD_DATA for damaged or CRC-failing data, ERAR_UNKNOWN when `sink` or `space` stopped it.
  virtual int unpackEntry(const ArchiveEntryInfo& entry, const ChunkSink& sink, const ChunkSpace& space) = 0;

  // For the file that nextEntry() reached last: its range, when it is stored whole in this
  // archive, unsplit, as long as its header says and inside the file; nothing otherwise.
  virtual std::optional<StoredRange> storedRange(const ArchiveEntryInfo& entry) const {
    (void)entry;
    return std::nullopt;
  }
};
