#include "platform/settings_file_lock.h"

#include "platform/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>

SettingsFileLock::SettingsFileLock(const std::string& settingsPath, std::chrono::milliseconds limit)
    : m_lockPath(settingsPath + ".lock") {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      m_error = errno;
      return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      m_error = S_ISDIR(opened.st_mode) ? EISDIR : ENXIO;
      ::close(fd);
      return;
    }
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (locked != 0) {
      m_error = errno;
      ::close(fd);
      return;
    }
    // The holder before us may have removed the file while we waited: then our lock is on a
    // file nobody else will look at, and we start again.
    struct stat current {};
    if (::stat(m_lockPath.c_str(), &current) == 0 && current.st_dev == opened.st_dev &&
        current.st_ino == opened.st_ino) {
      m_fd = fd;
      return;
    }
    ::close(fd);
  }
}

SettingsFileLock::~SettingsFileLock() {
  if (m_fd >= 0) {
    // Removed while still held, so that whoever waits on it sees it gone and starts again.
    ::unlink(m_lockPath.c_str());
    ::close(m_fd);
  }
}

void RemoveStaleSettingsTemporaries(const std::string& settingsPath) {
  const std::size_t slash = settingsPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : settingsPath.substr(0, std::max<std::size_t>(slash, 1));
  const std::string prefix = (slash == std::string::npos ? settingsPath : settingsPath.substr(slash + 1)) + ".";
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    return;
  }
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) || !IsTemporaryFileSuffix(name.substr(prefix.size()))) {
      continue;
    }
    const std::string path = folder + "/" + std::string(name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(directory);
}
