#pragma once

#include <chrono>
#include <string>

// The lock that every copy of the program holds while it reads and replaces the settings file:
// an flock on "<file>.lock" beside it. The kernel drops it with the process, so a killed copy
// leaves nothing stuck; the file is removed again when the lock is released, and a file left by
// a killed copy (or by QSettings' own lock) is simply taken over.
class SettingsFileLock {
 public:
  // Waits for the lock, up to the limit: a copy that stopped while holding it must not freeze
  // this one for ever. Check held(); error() gives the errno when the lock could not be had
  // (EWOULDBLOCK when the wait ran out).
  explicit SettingsFileLock(const std::string& settingsPath,
                            std::chrono::milliseconds limit = std::chrono::seconds(10));
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

  bool held() const { return m_fd >= 0; }
  int error() const { return m_error; }

 private:
  std::string m_lockPath;
  int m_fd = -1;
  int m_error = 0;
};

// Removes the temporary files "<file>.XXXXXX" that a write killed half-way left beside the
// settings file (ours and QSaveFile's). Only while holding the lock, when no copy is writing.
void RemoveStaleSettingsTemporaries(const std::string& settingsPath);
