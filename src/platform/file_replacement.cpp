#include "platform/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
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

bool IsReplacementFileName(std::string_view fileName, std::string_view replacedName) {
  if (fileName.size() != replacedName.size() + kReplacementInfix.size() + 6 || !fileName.starts_with(replacedName) ||
      fileName.substr(replacedName.size(), kReplacementInfix.size()) != kReplacementInfix) {
    return false;
  }
  const std::string_view drawn = fileName.substr(fileName.size() - 6);
  return std::all_of(drawn.begin(), drawn.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

int ReplaceFileContents(const std::string& path, std::span<const std::string_view> pieces, mode_t mode,
                        FileSystemCalls& calls) {
  std::string temporary = path + std::string(kReplacementInfix) + "XXXXXX";
  const int fd = calls.createTemporary(temporary);
  if (fd < 0) {
    return errno;
  }
  // Nobody else knows the name yet, so this never waits.
  ::flock(fd, LOCK_EX | LOCK_NB);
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

void RemoveAbandonedReplacements(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
  const std::string replacedName = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    return;
  }
  const auto now = std::chrono::system_clock::now();
  while (const dirent* entry = ::readdir(directory)) {
    if (!IsReplacementFileName(entry->d_name, replacedName)) {
      continue;
    }
    const std::string leftover = folder + "/" + entry->d_name;
    // O_NOFOLLOW: a link with such a name is not ours to follow; O_NONBLOCK: nor a FIFO to wait on.
    const int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    struct stat info {};
    const bool abandoned =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid() &&
        now - std::chrono::system_clock::from_time_t(info.st_mtime) >= kAbandonedReplacementAge &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat named {};
    if (abandoned && ::lstat(leftover.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
        named.st_ino == info.st_ino) {
      ::unlink(leftover.c_str());
    }
    ::close(fd);
  }
  ::closedir(directory);
}
