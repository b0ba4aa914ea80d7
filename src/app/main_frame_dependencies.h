#pragma once

#include "app/list_windows.h"
#include "app/lock_key_state.h"
#include "app/xkb_lock_keys.h"
#include "app/qt_common_dialogs.h"
#include "platform/drive_table.h"
#include "retrieval/disc_location.h"

#include <functional>
#include <memory>
#include <optional>

class ReadingHistory;
class SettingsStore;

// What the main frame works with besides its settings and the book table, given once at its
// construction. Every member has a working default: the real windows, dialogs, drives and keys.
struct MainFrameDependencies {
  using DriveTableSource = std::function<DriveTable(const SettingsStore&)>;
  using LockKeyReader = std::function<LockKeyState()>;
  using ArchiveBytesSource = std::function<std::shared_ptr<CopySource>(const BookArchiveLocation&)>;

  // The reading history that opening and closing books use; nullptr: the frame keeps its own over
  // its settings store.
  ReadingHistory* history = nullptr;
  std::unique_ptr<ListWindowFactory> listWindows = std::make_unique<ListWindows>();
  std::unique_ptr<CommonDialogs> dialogs = std::make_unique<QtCommonDialogs>();
  DriveTableSource driveTableSource = [](const SettingsStore& settings) { return DriveTable::fromSystem(settings); };
  LockKeyReader lockKeyReader = [] { return ReadSystemLockKeys(); };
  // The drive of a disc given on the command line: this session's CD drive, whose catalogue is
  // loaded first; nothing for the stored one and the working folder's catalogue.
  std::optional<char> sessionDrive;
  // Where a located book's archive is read from before it is unpacked.
  ArchiveBytesSource archiveBytes = [](const BookArchiveLocation& archive) { return ArchiveSource(archive); };
};
