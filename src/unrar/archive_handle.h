#pragma once

#include <memory>
#include <optional>

#include "archive_entry_info.h"
#include "archive_file.h"
#include "archive_reader.h"

// What an archive handle of the API does with the readers: one open archive and the file whose
// header was read last. It runs where the readers may run, in the worker.
class ArchiveHandle {
 public:
  // Gives nothing, with the API's code in `result`, when the archive cannot be opened.
  static std::unique_ptr<ArchiveHandle> open(ArchiveFile file, unsigned openMode, int& result);

  // Moves to the next file, passing over the current one if it was not processed.
  int readHeader(ArchiveEntryInfo& entry);
  // Skips, tests or extracts the file whose header was read last; a test hands its data to
  // `sink`, unpacked into `space` when given, or checks it only when there is no sink.
  int processFile(int operation, const ChunkSink& sink, const ChunkSpace& space = nullptr);
  // Instead of testing the file whose header was read last: its range in the archive, when it is
  // stored as it is and may be read from there, and then it counts as processed. Nothing, and the
  // file is still to be processed, otherwise.
  std::optional<StoredRange> takeStoredTest();

 private:
  ArchiveHandle(unsigned openMode, std::unique_ptr<ArchiveReader> reader);

  int testCurrent(const ChunkSink& sink, const ChunkSpace& space);

  unsigned m_openMode;
  std::unique_ptr<ArchiveReader> m_reader;
  std::optional<ArchiveEntryInfo> m_current;  // header read, file not processed yet
};
