/*
 * Hands each file operation to the real one unless fault selects it; that one returns -1 with
 * errno set to error. Creating a temporary file restarts the byte count that write() holds against
 * failAtByte, so one object can serve several replacements in turn. The table at the end pairs
 * failures with errno values for tests to run through.
 */
#include "support/faulty_file_calls.h"

#include <algorithm>
#include <cerrno>

int FaultyCalls::createTemporary(std::string& pathTemplate) {
  m_written = 0;
  if (fault == Fault::CreateTemporary) {
    errno = error;
    return -1;
  }
  return FileSystemCalls::createTemporary(pathTemplate);
}

ssize_t FaultyCalls::write(int fd, const void* data, std::size_t size) {
  if (fault == Fault::WriteAtByte) {
    // With failAtByte 100 and a first write of 150, at most 100 bytes go in and the caller sees a
    // short count; once 100 are written, the next call fails here.
    if (m_written >= failAtByte) {
      errno = error;
      return -1;
    }
    size = std::min(size, failAtByte - m_written);  // what still fits goes in first
  }
  const ssize_t written = FileSystemCalls::write(fd, data, size);
  if (written > 0) {
    m_written += static_cast<std::size_t>(written);
  }
  return written;
}

int FaultyCalls::fsync(int fd) { return failing(Fault::Fsync) ? -1 : FileSystemCalls::fsync(fd); }

int FaultyCalls::close(int fd) {
  // The descriptor is really closed even when a failure is reported, so none leaks, and errno is
  // set afterwards.
  const int result = FileSystemCalls::close(fd);
  return failing(Fault::Close) ? -1 : result;
}

int FaultyCalls::rename(const char* from, const char* to) {
  return failing(Fault::Rename) ? -1 : FileSystemCalls::rename(from, to);
}

bool FaultyCalls::failing(Fault step) {
  if (fault != step) {
    return false;
  }
  errno = error;
  return true;
}

const std::vector<FaultCase>& FaultCases() {
  static const std::vector<FaultCase> cases = {
      {"no room for a new file", FaultyCalls::Fault::CreateTemporary, 0, ENOSPC},
      {"disk full at the first byte", FaultyCalls::Fault::WriteAtByte, 0, ENOSPC},
      {"disk full after one byte", FaultyCalls::Fault::WriteAtByte, 1, ENOSPC},
      {"disk full in the middle", FaultyCalls::Fault::WriteAtByte, 100, ENOSPC},
      {"disk full before the last byte", FaultyCalls::Fault::WriteAtByte, 0, ENOSPC, true},
      {"fsync fails", FaultyCalls::Fault::Fsync, 0, EIO},
      {"close reports a lost write", FaultyCalls::Fault::Close, 0, EDQUOT},
      {"rename refused", FaultyCalls::Fault::Rename, 0, EACCES},
  };
  return cases;
}
