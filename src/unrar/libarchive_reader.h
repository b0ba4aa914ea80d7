#pragma once

#include <memory>
#include <string>

#include "archive_reader.h"

struct archive;

// RAR 5 archives through libarchive, which checks every header and the data's checksum itself.
// It reports neither a file's CRC nor its packed size, method or host, so those stay 0.
class LibarchiveReader final : public ArchiveReader {
 public:
  // Gives nothing, with the API's code in `result`, when libarchive cannot take the archive.
  static std::unique_ptr<LibarchiveReader> open(const std::string& path, int& result);
  ~LibarchiveReader() override;

  int nextEntry(ArchiveEntryInfo& entry) override;
  int unpackEntry(const ArchiveEntryInfo& entry, const ChunkSink& sink) override;

 private:
  explicit LibarchiveReader(struct archive* reader);

  struct archive* m_reader;
  bool m_sizeKnown = false;  // whether the current file's header gives its size
  int m_finished = 0;  // the sticky result once the end or a damaged header was met
};
