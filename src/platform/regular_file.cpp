/*
 * Opens and reads files through plain descriptors, resuming after short reads and signals. The
 * open checks the descriptor it got, not the path, so the file examined is the one handed out.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

RegularFileOpen OpenRegularFileForReading(const char* path) {
  RegularFileOpen result;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for its writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before close(), which may overwrite errno.
    result.error = errno;
    ::close(fd);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.error = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    result.special = true;
    ::close(fd);
    return result;
  }
  // The flag was needed only for the open; clearing it lets later reads block normally.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  result.fd = fd;
  return result;
}

bool IsReadableRegularFile(const char* path) {
  const RegularFileOpen file = OpenRegularFileForReading(path);
  if (file.fd < 0) {
    return false;
  }
  ::close(file.fd);
  return true;
}

bool ReadRestOfFile(int fd, std::string& bytes) {
  struct stat info {};
  std::size_t expected = 0;
  // A size of 0 or a failed fstat is no error: reading starts with one byte and doubles as needed.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    expected = static_cast<std::size_t>(info.st_size);
  }
  // One byte beyond the expected length shows the end without a second read; a file that grows
  // meanwhile makes the buffer grow.
  bytes.resize(expected + 1);
  std::size_t used = 0;
  for (;;) {
    // The buffer is never empty and is grown when full, so read() always asks for at least one
    // byte and 0 can only mean the end. A 10-byte file gets 11 bytes: after 10 are read, the next
    // read returns 0 without growing.
    if (used == bytes.size()) {
      bytes.resize(bytes.size() * 2);
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      bytes.clear();
      return false;
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return true;
}

// pread leaves the descriptor's own position alone.
bool ReadAllAt(int fd, std::uint64_t offset, char* into, std::size_t length) {
  while (length > 0) {
    const ssize_t done = ::pread(fd, into, length, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      if (done == 0) {
        // Reaching the end sets no errno, so a stale value is cleared to tell this from a read
        // error.
        errno = 0;
      }
      return false;
    }
    into += done;
    offset += static_cast<std::uint64_t>(done);
    length -= static_cast<std::size_t>(done);
  }
  return true;
}
