#pragma once

#include "platform/ini_format.h"
#include "platform/settings_store.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>

class FileSystemCalls;
class MessageBoxSeam;
class SettingsFileLock;

// The settings file of the user: ~/.config/Mirostan/Shelvora 1.0/Pagorin.conf (XDG_CONFIG_HOME
// honoured), in QSettings' INI format. Sections are groups, keys are keys; binary blocks stay
// binary.
//
// The file is read at construction and read again by the next read after it changed: another
// running copy's closes and positions are seen. A change is told by the file's device, inode,
// size and time; every replacement is a new file, and the file read last is kept open, so a
// replacement cannot get the old inode number back even within one timestamp tick. Every change is one replacement of the
// file, made under the file's lock: the current file is read again, only the change's own keys
// are replaced (everything else stays byte for byte, another copy's keys included), and the new
// file is renamed over the old one only once it is completely written. A file reached through a
// symbolic link is replaced where the link ends, and one the user made read-only is not
// replaced at all. When a change cannot be stored (that, a full disk, another copy holding the
// lock for longer than a moment), the old file stays, the values are kept in memory and go out
// with the next change or flush(), and the user is told once per session.
class SettingsFileStore final : public SettingsStore {
 public:
  // The user's own file for the given registry-style key and application name.
  SettingsFileStore(std::string_view registryKey, std::string_view applicationName);
  // A settings file at an explicit path (tests, tools); tests give failing system calls.
  explicit SettingsFileStore(std::string filePath);
  SettingsFileStore(std::string filePath, FileSystemCalls& calls);
  ~SettingsFileStore() override;
  SettingsFileStore(const SettingsFileStore&) = delete;
  SettingsFileStore& operator=(const SettingsFileStore&) = delete;

  static std::string userFilePath(std::string_view registryKey, std::string_view applicationName);
  const std::string& filePath() const { return m_filePath; }

  // Where a failed write is reported; none: not reported.
  void setFailureMessages(MessageBoxSeam* messages) { m_messages = messages; }

  int readInt(std::string_view section, std::string_view key, int defaultValue) const override;
  std::string readText(std::string_view section, std::string_view key,
                       std::string_view defaultValue) const override;
  std::optional<std::vector<std::uint8_t>> readBinary(std::string_view section,
                                                      std::string_view key) const override;
  std::vector<std::string> keysOf(std::string_view section) const override;
  bool write(const SettingsBatch& changes) override;
  bool update(const SettingsUpdate& change) override;
  bool flush() override;

 private:
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& other) const;
  };
  static FileIdentity identityOf(const struct stat& info);
  // Reads the file again when it is not the one read last.
  void refresh() const;
  void load() const;
  // One replacement of the file with the unsaved values and what `change` (if any) adds.
  bool commit(const SettingsUpdate* change);
  std::string lockFailure(const SettingsFileLock& lock) const;
  void reportFailure(const std::string& reason);

  std::string m_filePath;
  FileSystemCalls& m_calls;
  MessageBoxSeam* m_messages = nullptr;
  mutable std::map<std::string, IniValue, std::less<>> m_values;  // by "section/key"
  SettingsBatch m_unsaved;
  // What updates that could not be stored worked out; read back until the next stored change.
  SettingsBatch m_unstoredUpdates;
  mutable FileIdentity m_loadedIdentity;  // size -1: no file was read
  mutable int m_loadedFd = -1;
  // The file as read for the latest change; kept, so that a large file is not paid for in fresh
  // memory at every change.
  mutable std::string m_fileBytes;
  bool m_failureReported = false;
};
