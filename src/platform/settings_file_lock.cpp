#include "platform/settings_file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <thread>

namespace {

// The number the holder wrote, if that process is still there to hold the lock.
pid_t LiveHolder(int fd) {
  char text[32];
  const ssize_t got = ::pread(fd, text, sizeof text, 0);
  if (got <= 0) {
    return 0;
  }
  const std::string_view content(text, static_cast<std::size_t>(got));
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(content.data(), content.data() + content.size(), pid);
  if (error != std::errc() || pid <= 0 || end == content.data() + content.size() || *end != '\n') {
    return 0;
  }
  return ::kill(pid, 0) == 0 || errno == EPERM ? pid : 0;
}

void WriteHolder(int fd, off_t size) {
  const std::string text = std::to_string(::getpid()) + "\n";
  // Only what a waiting copy tells its user: a lock file that cannot take it is still a lock.
  // Written over, not emptied first: a file cut to nothing and written has its blocks allocated
  // and written out when it is closed, and the removed lock would wait for that write.
  const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  if (written == static_cast<ssize_t>(text.size()) && size > static_cast<off_t>(text.size())) {
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(text.size()));  // a dead holder's longer number
  }
}

}  // namespace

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
      if (m_error == EWOULDBLOCK) {
        m_holder = LiveHolder(fd);
      }
      ::close(fd);
      return;
    }
    // The holder before us may have removed the file while we waited: then our lock is on a
    // file nobody else will look at, and we start again.
    struct stat current {};
    if (::stat(m_lockPath.c_str(), &current) == 0 && current.st_dev == opened.st_dev &&
        current.st_ino == opened.st_ino) {
      WriteHolder(fd, current.st_size);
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
