/*
 * Repeats loading the catalogue and asking for a drive until one load succeeds or the reader gives
 * up.
 */
#include "app/catalogue_opening.h"

#include "app/catalogue_folder.h"
#include "app/main_frame.h"
#include "app/widget_message_box.h"
#include "app/widget_progress.h"
#include "lists/book_list_ctrl.h"
#include "lists/book_list_frame.h"
#include "platform/drive_table.h"

#include <filesystem>
#include <optional>
#include <string>

void OpenLibraryCatalogue(CMainFrame& frame, CBookListFrame& bookList, BookTable& table) {
  std::filesystem::path file = CatalogueFileIn({});
  for (;;) {
    {
      // These live in a block of their own so that both are destroyed before the drive dialog
      // opens, and each attempt starts with new ones.
      WidgetMessageBox messages(&bookList.list());
      WidgetProgress progress(&bookList);
      // Any result but zero ends the loop as a success.
      if (bookList.list().LoadCatalogue(table, messages, progress, file.c_str()) != 0) {
        return;
      }
    }
    if (!frame.onCdDrive()) {
      return;
    }
    // A letter without a folder leaves the working folder, which the next message names again.
    const std::optional<std::string> folder =
        frame.currentDriveTable().folder(static_cast<char>(frame.viewSettings().cdDrive));
    file = CatalogueFileIn(folder ? std::filesystem::path(*folder) : std::filesystem::path());
  }
}
