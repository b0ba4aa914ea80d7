#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Opening a file that may turn out to be a FIFO, a device or a folder: the open never waits for
// a writer, and only a regular file counts as readable.
struct RegularFileOpen {
  int fd = -1;     // open for reading, blocking mode restored; -1 on failure
  int error = 0;   // errno of the failure; EISDIR for a folder, ENXIO for any other special file
  bool special = false;  // the path names something other than a regular file
};
RegularFileOpen OpenRegularFileForReading(const char* path);

// Whether the path names a regular file that can be opened for reading.
bool IsReadableRegularFile(const char* path);

// The whole file behind the descriptor, read from its current position into `bytes`, whose
// memory is used again (a buffer that already has the length is not cleared first); false on a
// read error (errno tells).
bool ReadRestOfFile(int fd, std::string& bytes);

// Reads all of `length` bytes at `offset`; false on a read error (errno tells) or when the file
// ends first (errno is 0).
bool ReadAllAt(int fd, std::uint64_t offset, char* into, std::size_t length);
