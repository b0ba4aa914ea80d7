#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An archive's bytes, mapped read-only, for the unpacking libraries and for the headers they do
// not report. Only regular files open: a folder or a device is not an archive.
class ArchiveFile {
 public:
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ArchiveFile(ArchiveFile&& other) noexcept;
  ArchiveFile& operator=(ArchiveFile&&) = delete;

  bool open(const std::string& path);
  // Maps the file behind a descriptor that stays the caller's.
  bool map(int fd);
  // Maps every page of the file's `size` bytes at `data` at once, for a reader that goes through
  // the whole file: one call instead of a fault for every few pages. Only for bytes in memory: a
  // file on a disc is read whole by it. The mapping stays where it is when the file is moved, so
  // this may come once a reader holds it.
  static void populate(const std::uint8_t* data, std::size_t size);

  const std::uint8_t* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  // Copies up to `size` bytes at `offset`; gives how many were copied (fewer at the end of the file).
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) const;

 private:
  void unmap();

  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  bool m_mapped = false;  // an empty file has no mapping
};
