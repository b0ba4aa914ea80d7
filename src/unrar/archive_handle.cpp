/*
 * Steps through an archive one file at a time on top of an ArchiveReader. readHeader makes a file
 * current; processFile, or a successful takeStoredTest, uses it up, so each header allows one
 * operation. m_current carries that state between the calls.
 */
#include "archive_handle.h"

#include "archive_opener.h"
#include "unrar_api.h"

std::unique_ptr<ArchiveHandle> ArchiveHandle::open(ArchiveFile file, unsigned openMode, int& result) {
  auto reader = OpenArchiveReader(std::move(file), result);
  if (!reader) {
    return nullptr;
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<ArchiveHandle>(new ArchiveHandle(openMode, std::move(reader)));
}

ArchiveHandle::ArchiveHandle(unsigned openMode, std::unique_ptr<ArchiveReader> reader)
    : m_openMode(openMode), m_reader(std::move(reader)) {}

int ArchiveHandle::readHeader(ArchiveEntryInfo& entry) {
  // Cleared before reading, so that after a failure or at the end no earlier file can be processed
  // by mistake.
  m_current.reset();
  ArchiveEntryInfo next;
  const int result = m_reader->nextEntry(next);
  if (result == ERAR_SUCCESS) {
    // Copied before the move below empties `next`; on failure the caller's entry stays untouched.
    m_current = next;
    entry = std::move(next);
  }
  return result;
}

int ArchiveHandle::processFile(int operation, const ChunkSink& sink, const ChunkSpace& space) {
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
        result = testCurrent(sink, space);
        break;
      case RAR_EXTRACT:
        result = ERAR_ECREATE;  // this library writes nothing to disc
        break;
      default:
        result = ERAR_UNKNOWN;
        break;
    }
  }
  // The file counts as processed whatever the result, even after an unknown operation.
  m_current.reset();
  return result;
}

std::optional<StoredRange> ArchiveHandle::takeStoredTest() {
  // Refused files stay current, so processFile can still report on them, such as a missing
  // password for an encrypted one.
  if (!m_current || m_openMode == RAR_OM_LIST || m_current->encrypted) {
    return std::nullopt;
  }
  std::optional<StoredRange> range = m_reader->storedRange(*m_current);
  if (range) {
    m_current.reset();
  }
  return range;
}

int ArchiveHandle::testCurrent(const ChunkSink& sink, const ChunkSpace& space) {
  if (m_current->encrypted) {
    return ERAR_MISSING_PASSWORD;  // no password can help: this library does not decrypt
  }
  // Without a sink the entry is still unpacked, but its chunks are dropped and the caller's space
  // is not used.
  if (!sink) {
    return m_reader->unpackEntry(*m_current, [](unsigned char*, std::size_t) { return true; }, nullptr);
  }
  return m_reader->unpackEntry(*m_current, sink, space);
}
