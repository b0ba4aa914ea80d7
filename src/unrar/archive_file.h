#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Read-only access to an archive's bytes at given offsets, for the headers that the unpacking
// libraries do not report. Only regular files open: a folder or a device is not an archive.
class ArchiveFile {
 public:
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ArchiveFile(ArchiveFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  ArchiveFile& operator=(ArchiveFile&&) = delete;

  bool open(const std::string& path);
  // Reads up to `size` bytes at `offset`; gives how many were read (fewer at the end of the file).
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) const;

 private:
  int m_fd = -1;
};
