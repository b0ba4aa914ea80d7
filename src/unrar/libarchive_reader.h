#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "archive_file.h"
#include "archive_reader.h"
#include "rar5_headers.h"

struct archive;

// RAR 5 archives through libarchive. libarchive neither reports a file's CRC, packed size, method
// and host nor checks the CRC of stored data, so the file headers are also read from `file` and
// the CRC is checked here.
class LibarchiveReader final : public ArchiveReader {
 public:
  // Gives nothing, with the API's code in `result`, when libarchive cannot take the archive.
  static std::unique_ptr<LibarchiveReader> open(ArchiveFile file, int& result);
  ~LibarchiveReader() override;

  int nextEntry(ArchiveEntryInfo& entry) override;
  int unpackEntry(const ArchiveEntryInfo& entry, const ChunkSink& sink, const ChunkSpace& space) override;

 private:
  LibarchiveReader(ArchiveFile file, struct archive* reader);
  // Adds what only the archive's own file header tells.
  void takeOwnHeader(ArchiveEntryInfo& entry);

  ArchiveFile m_file;
  Rar5HeaderWalker m_headers;
  struct archive* m_reader;
  std::optional<std::uint32_t> m_dataCrc;  // of the current file, where its header gives one
  bool m_sizeKnown = false;  // whether the current file's header gives its size
  bool m_headersInStep = true;  // the own walk has met the same files as libarchive so far
  int m_finished = 0;  // the sticky result once the end or a damaged header was met
};
