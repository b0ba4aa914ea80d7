/*
 * Serves byte ranges of a file, or of a window of it, from one heap block that is refilled by a
 * seek and a read when a request does not lie wholly inside it. A successful open() must come
 * before read() gives any bytes. close() puts every field back to its empty state, and open() and
 * the destructor both go through it.
 */
#include "catalogue/block_file_reader.h"

#include "platform/regular_file.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

BlockFileReader::~BlockFileReader() { close(); }

bool BlockFileReader::open(const char* path, FileWindow window) {
  close();
  // A FIFO, a device or a folder in the catalogue's place cannot be opened.
  const RegularFileOpen file = OpenRegularFileForReading(path);
  if (file.fd < 0) {
    return false;
  }
  m_file = ::fdopen(file.fd, "rb");
  if (m_file == nullptr) {
    ::close(file.fd);
    return false;
  }
  // The blocks are the buffer; a second one inside stdio would only copy.
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  // When the seek fails, m_size keeps the 0 that close() set, and the file reads as empty.
  if (::fseeko(m_file, 0, SEEK_END) == 0) {
    m_size = std::max<std::int64_t>(::ftello(m_file), 0);
  }
  // A window reaching past the end is cut: start 100 and length 50 in a file of 120 bytes leave
  // m_size at 20.
  m_start = std::clamp<std::int64_t>(window.start, 0, m_size);
  m_size -= m_start;
  if (window.length >= 0) {
    m_size = std::min(m_size, window.length);
  }
  return true;
}

void BlockFileReader::close() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_block.reset();
  m_size = 0;
  m_start = 0;
  m_blockOffset = 0;
  m_blockLength = 0;
}

std::string_view BlockFileReader::read(std::int64_t offset, std::size_t length) {
  if (m_file == nullptr || offset < 0) {
    return {};
  }
  length = std::min(length, kBlockSize);
  const bool inBlock = m_block != nullptr && offset >= m_blockOffset &&
                       static_cast<std::uint64_t>(offset - m_blockOffset) + length <= m_blockLength;
  if (!inBlock) {
    if (m_block == nullptr) {
      m_block.reset(new char[kBlockSize]);
    }
    m_blockOffset = offset;
    // Emptied first, so that a failed seek cannot pass off the old bytes as those at the new
    // offset.
    m_blockLength = 0;
    if (offset < m_size && ::fseeko(m_file, static_cast<off_t>(m_start + offset), SEEK_SET) == 0) {
      m_blockLength = std::fread(m_block.get(), 1,
                                 std::min<std::size_t>(kBlockSize, static_cast<std::size_t>(m_size - offset)), m_file);
    }
  }
  const auto start = static_cast<std::size_t>(offset - m_blockOffset);
  if (start >= m_blockLength) {
    return {};
  }
  return {m_block.get() + start, std::min(length, m_blockLength - start)};
}
