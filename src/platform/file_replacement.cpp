#include "platform/file_replacement.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace

bool IsTemporaryFileSuffix(std::string_view suffix) {
  const auto isAlnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), isAlnum) &&
         !std::all_of(suffix.begin(), suffix.end(), isLower) && !std::all_of(suffix.begin(), suffix.end(), isDigit);
}

int ReplaceFileContents(const std::string& path, std::span<const std::string_view> pieces, mode_t mode,
                        FileSystemCalls& calls) {
  std::string temporary;
  int fd = -1;
  // A name that a later start would not take for a leftover is drawn again.
  do {
    if (fd >= 0) {
      calls.close(fd);
      calls.unlink(temporary.c_str());
    }
    temporary = path + ".XXXXXX";
    fd = calls.createTemporary(temporary);
    if (fd < 0) {
      return errno;
    }
  } while (!IsTemporaryFileSuffix(std::string_view(temporary).substr(path.size() + 1)));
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
  // The folder is not synced: the rename gives the old or the new file whatever happens, and
  // a crash before the next sync of the folder can only bring the old one back.
  if (error != 0) {
    calls.unlink(temporary.c_str());
    return error;
  }
  return 0;
}
