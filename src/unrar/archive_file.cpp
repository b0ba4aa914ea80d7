/*
 * Gives read access to a whole regular file through a private memory mapping that the object owns.
 * Opening checks the file, drops any earlier mapping and maps the new one; the destructor releases
 * it. Pointers from data() are valid only as long as that mapping.
 */
#include "archive_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

ArchiveFile::~ArchiveFile() { unmap(); }

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_mapped(other.m_mapped) {
  // The source must forget the mapping, or its destructor would unmap the bytes now held here.
  other.m_data = nullptr;
  other.m_size = 0;
  other.m_mapped = false;
}

void ArchiveFile::unmap() {
  if (m_mapped) {
    ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
  }
  m_data = nullptr;
  m_size = 0;
  m_mapped = false;
}

bool ArchiveFile::open(const std::string& path) {
  // Without blocking: a FIFO put in an archive's place must not hang the opening.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  // A mapping outlives its descriptor, so the descriptor can be closed whether mapping succeeded
  // or not.
  const bool mapped = map(fd);
  ::close(fd);
  return mapped;
}

bool ArchiveFile::map(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    return false;
  }
  // A file refused above leaves the earlier mapping in place; if mmap fails below, the object is
  // left empty.
  unmap();
  // mmap refuses a length of zero, so an empty file opens with null data and size 0.
  if (status.st_size == 0) {
    return true;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (bytes == MAP_FAILED) {
    return false;
  }
  m_data = static_cast<const std::uint8_t*>(bytes);
  m_size = size;
  m_mapped = true;
  return true;
}

void ArchiveFile::populate(const std::uint8_t* data, std::size_t size) {
#ifndef MADV_POPULATE_READ
  constexpr int MADV_POPULATE_READ = 22;
#endif
  if (data != nullptr && size > 0) {
    // Nothing is lost when the kernel does not know it: the pages then come in by faults.
    ::madvise(const_cast<std::uint8_t*>(data), size, MADV_POPULATE_READ);
  }
}

std::size_t ArchiveFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  // Also keeps the subtraction below from wrapping. With 100 bytes mapped, asking for 8 at offset
  // 96 copies 4.
  if (offset >= m_size) {
    return 0;
  }
  const std::size_t count = std::min<std::uint64_t>(size, m_size - offset);
  std::memcpy(buffer, m_data + offset, count);
  return count;
}
