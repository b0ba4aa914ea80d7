#pragma once

#include "catalogue/block_file_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

// A read-only file's bytes in memory: mapped where the system allows it (private and read-only, so
// the pages stay the page cache's and cost the process no memory of its own), otherwise read
// once into one block. A mapped file cut short while it is mapped never ends the process: the
// pages past its new end read as zeros, and validSize() tells where the file ends now, as soon as
// a read has met the cut or refresh() has looked.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when the file cannot be opened; a FIFO, a device or a folder cannot. Offsets count from
  // the window's start, and the file ends where the window does.
  bool open(const char* path, FileWindow window = {});
  void close();
  bool isOpen() const { return m_fd >= 0 || m_block != nullptr; }
  // Whether the bytes are the file's pages rather than a copy.
  bool mapped() const { return m_mapping != nullptr; }

  // The length when the file was opened.
  std::int64_t size() const { return m_size; }
  // The bytes that are still the file's: size() unless the file has been cut since.
  std::int64_t validSize() const {
    return m_valid != nullptr ? std::min(m_size, m_valid->load(std::memory_order_relaxed)) : m_size;
  }
  // Looks at the file's length now, for a cut that no read has met yet.
  void refresh() const;

  // Up to length bytes from offset, never past validSize().
  std::string_view bytes(std::int64_t offset, std::size_t length) const {
    const std::int64_t valid = validSize();
    if (offset < 0 || offset >= valid) {
      return {};
    }
    return {m_data + offset, static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), valid - offset))};
  }
  const char* data() const { return m_data; }

 private:
  bool map(FileWindow window);
  bool readWhole(const char* path, FileWindow window);

  int m_fd = -1;
  const char* m_data = nullptr;
  std::int64_t m_size = 0;
  void* m_mapping = nullptr;
  std::size_t m_mappingLength = 0;
  int m_guard = -1;  // the slot that the bus-error handler knows the mapping by
  const std::atomic<std::int64_t>* m_valid = nullptr;  // the slot's note of the file's end
  std::unique_ptr<char[]> m_block;
};
