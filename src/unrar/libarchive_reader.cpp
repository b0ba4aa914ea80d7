/*
 * Reads a RAR 5 archive with two walks over the same bytes: libarchive supplies names, sizes,
 * times and unpacked data, while m_headers supplies the fields and the CRC that libarchive
 * withholds. Each nextEntry() advances both and pairs them by name in takeOwnHeader(), which
 * leaves the CRC in m_dataCrc for unpackEntry() to compare. unpackEntry() therefore has to follow
 * the nextEntry() that reached its file.
 */
#include "libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <vector>

#include "crc32.h"
#include "dos_time.h"
#include "unrar_api.h"

namespace {

constexpr std::uint32_t kRar5UnpackVersion = 50;

}  // namespace

std::unique_ptr<LibarchiveReader> LibarchiveReader::open(ArchiveFile file, int& result) {
  struct archive* reader = archive_read_new();
  if (reader == nullptr) {
    result = ERAR_NO_MEMORY;
    return nullptr;
  }
  if (archive_read_support_format_rar5(reader) != ARCHIVE_OK ||
      archive_read_open_memory(reader, file.data(), file.size()) != ARCHIVE_OK) {
    archive_read_free(reader);
    result = ERAR_BAD_DATA;  // the signature was right, so the archive is damaged
    return nullptr;
  }
  result = ERAR_SUCCESS;
  // libarchive keeps the pointer it got from file.data(), so moving an ArchiveFile must leave its
  // bytes at the same address.
  return std::unique_ptr<LibarchiveReader>(new LibarchiveReader(std::move(file), reader));
}

// m_headers refers to the member m_file, not to the parameter, so m_file has to stay declared
// before it.
LibarchiveReader::LibarchiveReader(ArchiveFile file, struct archive* reader)
    : m_file(std::move(file)), m_headers(m_file), m_reader(reader) {}

LibarchiveReader::~LibarchiveReader() { archive_read_free(m_reader); }

int LibarchiveReader::nextEntry(ArchiveEntryInfo& entry) {
  while (m_finished == 0) {
    struct archive_entry* header = nullptr;
    const int status = archive_read_next_header(m_reader, &header);
    if (status == ARCHIVE_EOF) {
      // libarchive takes a header cut short for the end; the own walk, while it keeps step, tells
      // the two apart.
      const bool whole = !m_headersInStep || (!m_headers.nextFile() && m_headers.endedWhole());
      // A file that the own walk still finds here means libarchive stopped early, which counts as
      // damage too.
      m_finished = whole ? ERAR_END_ARCHIVE : ERAR_BAD_DATA;
    } else if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      m_finished = ERAR_BAD_DATA;
    } else if (archive_entry_filetype(header) != AE_IFDIR) {
      const char* utf8 = archive_entry_pathname_utf8(header);
      const char* name = utf8 != nullptr ? utf8 : archive_entry_pathname(header);
      entry = ArchiveEntryInfo{};
      entry.name = name != nullptr ? name : "";
      const la_int64_t size = archive_entry_size(header);
      entry.unpSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
      // A size that is not set is reported as 0, so unpackEntry() needs this flag to tell it from
      // a file that is really empty.
      m_sizeKnown = archive_entry_size_is_set(header) != 0;
      entry.fileTime = ToDosTime(archive_entry_mtime(header));
      entry.unpVer = kRar5UnpackVersion;
      entry.encrypted = archive_entry_is_data_encrypted(header) != 0;
      if (entry.encrypted) {
        entry.flags |= kEntryFlagEncrypted;
      }
      takeOwnHeader(entry);
      return ERAR_SUCCESS;
    }
  }
  return m_finished;
}

void LibarchiveReader::takeOwnHeader(ArchiveEntryInfo& entry) {
  // Cleared first, so that when the walks part this file is not checked against the previous one's
  // CRC.
  m_dataCrc.reset();
  const auto header = m_headers.nextFile();
  // Both walks pass over the same headers; should they ever part, nothing is claimed.
  if (!header || header->name != entry.name) {
    m_headersInStep = false;
    return;
  }
  // libarchive does not flag a file encryption record; its data would read as damaged.
  if (header->encrypted) {
    entry.encrypted = true;
    entry.flags |= kEntryFlagEncrypted;
  }
  entry.packSize = header->packSize;
  entry.hostOS = header->hostOS;
  entry.method = header->method;
  entry.fileAttr = header->fileAttr;
  entry.fileCRC = header->dataCrc.value_or(0);
  m_dataCrc = header->dataCrc;
}

int LibarchiveReader::unpackEntry(const ArchiveEntryInfo& entry, const ChunkSink& sink, const ChunkSpace& space) {
  std::vector<unsigned char> buffer(space ? 0 : kUnpackChunkSize);
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  for (;;) {
    // Asked before every read, including the one that finds the end, so a complete file takes one
    // more space than it has pieces.
    unsigned char* target = space ? space() : buffer.data();
    if (target == nullptr) {
      return ERAR_UNKNOWN;
    }
    const la_ssize_t got = archive_read_data(m_reader, target, kUnpackChunkSize);
    if (got < 0) {
      return ERAR_BAD_DATA;
    }
    if (got == 0) {
      break;
    }
    total += static_cast<std::uint64_t>(got);
    crc = Crc32(crc, target, static_cast<std::size_t>(got));
    if (!sink(target, static_cast<std::size_t>(got))) {
      return ERAR_UNKNOWN;
    }
  }
  // Data that ends before the size its header gives is damaged too.
  if (m_sizeKnown && total != entry.unpSize) {
    return ERAR_BAD_DATA;
  }
  // fileCRC is 0 both for a missing CRC and for one that is zero; m_dataCrc keeps them apart, and
  // without one the size check and libarchive's own verdict decide.
  return !m_dataCrc || *m_dataCrc == crc ? ERAR_SUCCESS : ERAR_BAD_DATA;
}
