/*
 * Builds the benchmarks' main window on substituted drives and history, then runs Qt's event loop
 * until the window is exposed.
 */
#include "bench_main_window.h"

#include "bench_application.h"
#include "app/main_frame_dependencies.h"

#include <QCoreApplication>
#include <QWindow>

std::unique_ptr<CMainFrame> ShowMainWindow(SettingsStore& settings, BookTable& table, ReadingHistory& history,
                                           DriveTable drives) {
  EnsureApplication();
  MainFrameDependencies dependencies;
  dependencies.history = &history;
  // The lambda owns the drives and returns a copy on each call, ignoring the settings passed in.
  dependencies.driveTableSource = [drives = std::move(drives)](const SettingsStore&) { return drives; };
  auto frame = std::make_unique<CMainFrame>(settings, table, std::move(dependencies));
  frame->viewSettings().cdDrive = 'D';
  frame->LoadFrame();
  frame->resize(1024, 768);
  frame->show();
  // Exposure arrives as an event, so events must be processed here; 1000 rounds bound the wait.
  for (int round = 0; round < 1000 && !(frame->windowHandle() && frame->windowHandle()->isExposed()); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return frame;
}
