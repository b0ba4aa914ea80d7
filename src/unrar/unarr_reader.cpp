#include "unarr_reader.h"

#include <unarr.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "crc32.h"

#include "rar4_headers.h"
#include "unrar_api.h"

std::unique_ptr<UnarrReader> UnarrReader::open(ArchiveFile file, int& result) {
  // The bytes stay mapped while the reader lives: `file` moves into it.
  ar_stream* stream = ar_open_memory(file.data(), file.size());
  if (stream == nullptr) {
    result = ERAR_NO_MEMORY;
    return nullptr;
  }
  ar_archive* archive = ar_open_rar_archive(stream);
  if (archive == nullptr) {
    ar_close(stream);
    result = ERAR_BAD_DATA;  // the signature was right, so the archive is damaged
    return nullptr;
  }
  result = ERAR_SUCCESS;
  return std::unique_ptr<UnarrReader>(new UnarrReader(std::move(file), stream, archive));
}

UnarrReader::UnarrReader(ArchiveFile file, ar_stream_s* stream, ar_archive_s* archive)
    : m_file(std::move(file)), m_stream(stream), m_archive(archive) {}

UnarrReader::~UnarrReader() {
  ar_close_archive(m_archive);
  ar_close(m_stream);
}

int UnarrReader::nextEntry(ArchiveEntryInfo& entry) {
  if (m_finished != 0) {
    return m_finished;
  }
  if (!ar_parse_entry(m_archive)) {
    m_finished = ar_at_eof(m_archive) ? ERAR_END_ARCHIVE : ERAR_BAD_DATA;
    return m_finished;
  }
  auto header =
      ReadRar4FileHeader(m_file, static_cast<std::uint64_t>(ar_entry_get_offset(m_archive)), &m_dataOffset);
  if (!header) {
    m_finished = ERAR_BAD_DATA;
    return m_finished;
  }
  entry = std::move(*header);
  return ERAR_SUCCESS;
}

int UnarrReader::unpackEntry(const ArchiveEntryInfo& entry, const ChunkSink& sink, const ChunkSpace& space) {
  std::size_t left = ar_entry_get_size(m_archive);
  if (left == 0) {
    // unarr checks the CRC on the last piece, and an empty file has none.
    return entry.fileCRC == 0 ? ERAR_SUCCESS : ERAR_BAD_DATA;
  }
  if (storedRange(entry)) {
    return copyStored(entry, sink, space);
  }
  std::vector<unsigned char> buffer(space ? 0 : std::min(left, kUnpackChunkSize));
  while (left > 0) {
    const std::size_t piece = std::min(left, kUnpackChunkSize);
    unsigned char* target = space ? space() : buffer.data();
    if (target == nullptr) {
      return ERAR_UNKNOWN;
    }
    if (!ar_entry_uncompress(m_archive, target, piece)) {
      return ERAR_BAD_DATA;
    }
    left -= piece;
    if (!sink(target, piece)) {
      return ERAR_UNKNOWN;
    }
  }
  return ERAR_SUCCESS;
}

std::optional<StoredRange> UnarrReader::storedRange(const ArchiveEntryInfo& entry) const {
  const std::size_t size = ar_entry_get_size(m_archive);
  if (size == 0 || entry.method != kRar4MethodStored || (entry.flags & kRar4FlagSplit) != 0 ||
      entry.packSize != size || entry.unpSize != size || m_dataOffset > m_file.size() ||
      size > m_file.size() - m_dataOffset) {
    return std::nullopt;
  }
  return StoredRange{m_dataOffset, size};
}

int UnarrReader::copyStored(const ArchiveEntryInfo& entry, const ChunkSink& sink, const ChunkSpace& space) {
  const std::uint8_t* from = m_file.data() + m_dataOffset;
  std::size_t left = static_cast<std::size_t>(entry.packSize);
  std::vector<unsigned char> buffer(space ? 0 : std::min(left, kUnpackChunkSize));
  std::uint32_t crc = 0;
  while (left > 0) {
    const std::size_t piece = std::min(left, kUnpackChunkSize);
    unsigned char* target = space ? space() : buffer.data();
    if (target == nullptr) {
      return ERAR_UNKNOWN;
    }
    // The CRC is taken of the copy while it is in the cache: of the bytes that are handed on.
    std::memcpy(target, from, piece);
    crc = Crc32(crc, target, piece);
    from += piece;
    left -= piece;
    // As unarr does it, a file whose CRC fails hands on everything but its last piece.
    if (left == 0 && crc != entry.fileCRC) {
      return ERAR_BAD_DATA;
    }
    if (!sink(target, piece)) {
      return ERAR_UNKNOWN;
    }
  }
  return ERAR_SUCCESS;
}
