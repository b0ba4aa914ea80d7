#pragma once

#include <memory>
#include <optional>
#include <string>

#include "archive_entry_info.h"
#include "archive_reader.h"
#include "unrar_api.h"

// What an archive handle of the API stands for: one open archive, the file whose header was read
// last and the caller's callbacks.
class ArchiveHandle {
 public:
  // Gives nothing, with the API's code in `result`, when the archive cannot be opened.
  static std::unique_ptr<ArchiveHandle> open(const std::string& path, unsigned openMode, int& result);

  const std::string& archiveName() const { return m_archiveName; }

  // Moves to the next file, passing over the current one if it was not processed.
  int readHeader(ArchiveEntryInfo& entry);
  // Skips, tests or extracts the file whose header was read last.
  int processFile(int operation);

  void setDataCallback(PROCESSDATAPROC callback) { m_dataCallback = callback; }
  void setChangeVolumeCallback(CHANGEVOLPROC callback) { m_changeVolumeCallback = callback; }

 private:
  ArchiveHandle(std::string path, unsigned openMode, std::unique_ptr<ArchiveReader> reader);

  int testCurrent();

  std::string m_archiveName;
  unsigned m_openMode;
  std::unique_ptr<ArchiveReader> m_reader;
  std::optional<ArchiveEntryInfo> m_current;  // header read, file not processed yet
  PROCESSDATAPROC m_dataCallback = nullptr;
  // Kept for callers that set one; every archive is read as a single volume, so it is never asked.
  CHANGEVOLPROC m_changeVolumeCallback = nullptr;
};
