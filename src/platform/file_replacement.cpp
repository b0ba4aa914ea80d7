#include "platform/file_replacement.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FileSystemCalls& FileSystemCalls::system() {
  static FileSystemCalls calls;
  return calls;
}

int FileSystemCalls::createTemporary(std::string& pathTemplate) { return ::mkostemp(pathTemplate.data(), O_CLOEXEC); }
ssize_t FileSystemCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int FileSystemCalls::fsync(int fd) { return ::fsync(fd); }
int FileSystemCalls::close(int fd) { return ::close(fd); }
int FileSystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileSystemCalls::unlink(const char* path) { return ::unlink(path); }

namespace {

int WriteAll(FileSystemCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (written == 0) {
      return EIO;  // a write that makes no progress would loop for ever
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

int ReplaceFileContents(const std::string& path, std::span<const std::string_view> pieces, mode_t mode,
                        FileSystemCalls& calls) {
  std::string temporary = path + ".XXXXXX";
  const int fd = calls.createTemporary(temporary);
  if (fd < 0) {
    return errno;
  }
  // mkstemp makes the file private; the new file gets the old one's permissions.
  ::fchmod(fd, mode);
  int error = 0;
  for (const std::string_view piece : pieces) {
    error = WriteAll(calls, fd, piece);
    if (error != 0) {
      break;
    }
  }
  if (error == 0 && calls.fsync(fd) != 0) {
    error = errno;
  }
  // close reports what a network file system kept back until then.
  if (calls.close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && calls.rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    calls.unlink(temporary.c_str());
    return error;
  }
  // The rename itself is made durable with the folder; the file is whole either way.
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}
