/*
 * Each call makes a new frame and keeps no pointer to it, so the caller must see to its ownership.
 */
#include "app/list_windows.h"

#include "lists/book_list_frame.h"
#include "lists/history_list_frame.h"

QMdiSubWindow* ListWindows::makeBookList(SettingsStore& settings) { return new CBookListFrame(settings); }

QMdiSubWindow* ListWindows::makeHistory(SettingsStore& settings, ReadingHistory& history, const BookTable& table) {
  return new CHistoryListFrame(settings, history, table);
}
