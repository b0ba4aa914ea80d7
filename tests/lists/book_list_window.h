#pragma once

#include "book_fixture.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "platform/settings_store.h"
#include "support/recorders.h"

#include <QMdiArea>

#include <vector>

// A book list window shown in an MDI area, with the seams it loads through and a record of the
// books it opened.
struct BookListWindow {
  BookListWindow();

  // Writes the books as the catalogue and loads it; the load must succeed.
  void load(const std::vector<TestBook>& books);
  // Loads from a folder without a catalogue; gives LoadCatalogue's result.
  int loadMissing();
  CBookListCtrl& list() { return frame.list(); }

  TempDir folder;
  MemorySettingsStore settings;
  RecordingMessageBox messages;
  RecordingProgress progress;
  BookTable table;
  std::vector<std::int32_t> opened;  // what bookChosen gave
  QMdiArea area;
  CBookListFrame frame{settings};
};
