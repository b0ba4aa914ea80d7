#pragma once

#include "app/main_frame.h"
#include "platform/drive_table.h"

#include <memory>

class BookTable;
class ReadingHistory;
class SettingsStore;

// The program's main window over a catalogue and the drives that hold its disc, drive D chosen,
// with the given reading history: loaded, 1024 × 768, shown, and exposed before it is handed
// back. Its other dependencies are the program's own.
std::unique_ptr<CMainFrame> ShowMainWindow(SettingsStore& settings, BookTable& table, ReadingHistory& history,
                                           DriveTable drives);
