#pragma once

#include "app/list_windows.h"
#include "app/lock_key_state.h"
#include "app/xkb_lock_keys.h"
#include "app/qt_common_dialogs.h"
#include "catalogue/book_table.h"
#include "platform/drive_table.h"

#include <functional>
#include <memory>

class CMainFrame;
class QMdiSubWindow;
class ReadingHistory;
class SettingsStore;

// What the main frame works with, given once at its construction. Every member has a working
// default: the real windows, dialogs, drives and keys, the process-wide book table.
struct MainFrameDependencies {
  // Makes a child frame for the Book list or History command; the frame adds it to the MDI area.
  using ChildFrameFactory = std::function<QMdiSubWindow*(CMainFrame&)>;
  // Fills a new book list window with the catalogue once it is shown.
  using BookListLoader = std::function<void(CMainFrame&, QMdiSubWindow&)>;
  using DriveTableSource = std::function<DriveTable(const SettingsStore&)>;
  using LockKeyReader = std::function<LockKeyState()>;

  BookTable* bookTable = &BookTable::instance();
  // The reading history that opening and closing books use; nullptr: the frame keeps its own over
  // its settings store.
  ReadingHistory* history = nullptr;
  ChildFrameFactory bookListFactory = MakeBookListWindow;
  BookListLoader bookListLoader = LoadBookListWindow;
  ChildFrameFactory historyFactory = MakeHistoryWindow;
  std::unique_ptr<CommonDialogs> dialogs = std::make_unique<QtCommonDialogs>();
  DriveTableSource driveTableSource = [](const SettingsStore& settings) { return DriveTable::fromSystem(settings); };
  LockKeyReader lockKeyReader = [] { return ReadSystemLockKeys(); };
};
