#pragma once

#include <memory>

#include "archive_file.h"
#include "archive_reader.h"

struct ar_stream_s;
struct ar_archive_s;

// RAR 1.5-4.x archives through unarr. unarr neither reports a file's flags, CRC, method and OEM
// name nor rejects a header whose CRC fails, so every file header is also read from `file`.
class UnarrReader final : public ArchiveReader {
 public:
  // Gives nothing, with the API's code in `result`, when unarr cannot take the archive.
  static std::unique_ptr<UnarrReader> open(ArchiveFile file, int& result);
  ~UnarrReader() override;

  int nextEntry(ArchiveEntryInfo& entry) override;
  int unpackEntry(const ArchiveEntryInfo& entry, const ChunkSink& sink, const ChunkSpace& space) override;
  std::optional<StoredRange> storedRange(const ArchiveEntryInfo& entry) const override;

 private:
  UnarrReader(ArchiveFile file, ar_stream_s* stream, ar_archive_s* archive);
  // A stored file copied from the mapping, its CRC checked on the way: unarr reads it through a
  // stream and checks it with zlib's CRC, which cost a stored book three times a copy.
  int copyStored(const ArchiveEntryInfo& entry, const ChunkSink& sink, const ChunkSpace& space);

  ArchiveFile m_file;
  ar_stream_s* m_stream;
  ar_archive_s* m_archive;
  std::uint64_t m_dataOffset = 0;  // of the current file's packed data
  int m_finished = 0;  // the sticky result once the end or a damaged header was met
};
