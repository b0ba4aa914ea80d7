#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

// The lock that every copy of the program holds while it reads and replaces the settings file:
// an flock on "<file>.lock" beside it, which holds the number of the process that has it. The
// kernel drops it with the process, so a killed copy leaves nothing stuck; the file is removed
// again when the lock is released, and a file left by a killed copy (or by QSettings' own lock)
// is simply taken over.
class SettingsFileLock {
 public:
  // Another copy's write takes milliseconds; a copy that stopped while holding the lock must not
  // freeze this one's window, so a change waits no longer than this and is kept for later.
  static constexpr std::chrono::milliseconds kBriefWait{150};

  // Waits for the lock, up to the limit. Check held(); error() gives the errno when the lock
  // could not be had (EWOULDBLOCK when the wait ran out).
  explicit SettingsFileLock(const std::string& settingsPath, std::chrono::milliseconds limit = kBriefWait);
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

  bool held() const { return m_fd >= 0; }
  int error() const { return m_error; }
  // When the wait ran out: the process that holds the lock, as its number stands in the file,
  // if that process still runs; 0 when not known.
  pid_t holder() const { return m_holder; }

 private:
  std::string m_lockPath;
  int m_fd = -1;
  int m_error = 0;
  pid_t m_holder = 0;
};
