#include "archive_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ArchiveFile::~ArchiveFile() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

bool ArchiveFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  if (m_fd >= 0) {
    ::close(m_fd);
  }
  m_fd = fd;
  return true;
}

std::size_t ArchiveFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (m_fd >= 0 && done < size) {
    const ssize_t got = ::pread(m_fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}
