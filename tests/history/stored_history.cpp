/*
 * Reads the history back through a fresh store, so that tests compare what the file holds, and
 * builds the settings text they start from.
 */
#include "stored_history.h"

#include "platform/settings_file_store.h"

Slots StoredHistory(const std::string& settingsPath) {
  SettingsFileStore store(settingsPath);
  ReadingHistory history(store);
  history.load();
  return history.entries();
}

std::string SettingsFileText(std::initializer_list<int> books) {
  std::string text = "[Font]\nViewFontColor=255\nViewBkColor=16777215\n\n[History]\n";
  int slot = 0;
  for (const int book : books) {
    text += std::to_string(slot++) + "=" + std::to_string(book) + " " + std::to_string(book * 10) + "\n";
  }
  // Continues from the slot after the last book, filling the rest as empties.
  for (; slot < ReadingHistory::kSlotCount; ++slot) {
    text += std::to_string(slot) + "=-1 0\n";
  }
  text += "\n[Elsewhere]\nkept=\"as it was, with a comma\"\n";
  return text;
}
