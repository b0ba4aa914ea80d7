#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

// Where a file's bytes lie in the file opened: all of it, or a window of it (a file inside a disc
// image).
struct FileWindow {
  std::int64_t start = 0;
  std::int64_t length = -1;  // to the end of the file
};

// A read-only file read in large blocks: asking for bytes inside the current block costs no
// system call, so a sequential walk over small records reads the file once, a block at a time.
class BlockFileReader {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  BlockFileReader() = default;
  ~BlockFileReader();
  BlockFileReader(const BlockFileReader&) = delete;
  BlockFileReader& operator=(const BlockFileReader&) = delete;

  // Opens the file in binary mode; false when it cannot be opened. Offsets count from the
  // window's start, and the file ends where the window does.
  bool open(const char* path, FileWindow window = {});
  void close();
  bool isOpen() const { return m_file != nullptr; }

  // The length of the file when it was opened.
  std::int64_t size() const { return m_size; }

  // Up to length bytes (at most kBlockSize) from offset. Fewer when the file ends sooner or a read
  // fails: only bytes that were read are ever returned. Valid until the next read.
  std::string_view read(std::int64_t offset, std::size_t length);

 private:
  std::FILE* m_file = nullptr;
  std::int64_t m_size = 0;
  std::int64_t m_start = 0;
  std::unique_ptr<char[]> m_block;
  std::int64_t m_blockOffset = 0;
  std::size_t m_blockLength = 0;
};
