#include "archive_handle.h"

#include "archive_opener.h"

std::unique_ptr<ArchiveHandle> ArchiveHandle::open(const std::string& path, unsigned openMode,
                                                   int& result) {
  auto reader = OpenArchiveReader(path, result);
  if (!reader) {
    return nullptr;
  }
  return std::unique_ptr<ArchiveHandle>(new ArchiveHandle(path, openMode, std::move(reader)));
}

ArchiveHandle::ArchiveHandle(std::string path, unsigned openMode,
                             std::unique_ptr<ArchiveReader> reader)
    : m_archiveName(std::move(path)), m_openMode(openMode), m_reader(std::move(reader)) {}

int ArchiveHandle::readHeader(ArchiveEntryInfo& entry) {
  m_current.reset();
  ArchiveEntryInfo next;
  const int result = m_reader->nextEntry(next);
  if (result == ERAR_SUCCESS) {
    m_current = next;
    entry = std::move(next);
  }
  return result;
}

int ArchiveHandle::processFile(int operation) {
  if (!m_current) {
    return ERAR_UNKNOWN;  // no header was read, or its file was processed already
  }
  int result = ERAR_SUCCESS;
  // A handle opened for listing reads headers only: every operation skips.
  if (m_openMode != RAR_OM_LIST) {
    switch (operation) {
      case RAR_SKIP:
        break;
      case RAR_TEST:
        result = testCurrent();
        break;
      case RAR_EXTRACT:
        result = ERAR_ECREATE;  // this library writes nothing to disc
        break;
      default:
        result = ERAR_UNKNOWN;
        break;
    }
  }
  m_current.reset();
  return result;
}

int ArchiveHandle::testCurrent() {
  if (m_current->encrypted) {
    return ERAR_MISSING_PASSWORD;  // no password can help: this library does not decrypt
  }
  const PROCESSDATAPROC callback = m_dataCallback;
  return m_reader->unpackEntry(*m_current, [callback](unsigned char* data, std::size_t size) {
    return callback == nullptr || callback(data, static_cast<int>(size)) >= 0;
  });
}
