/*
 * Helpers for tests of the stored reading history: they load it from a settings file, make the
 * text of such a file, and return a file's bytes or a folder's names as one string to compare.
 */
#include "support/stored_history.h"

#include "platform/settings_file_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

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
    // Each book number also gives its second value, ten times as large: {3, 5} writes "0=3 30" and
    // "1=5 50". The slots left over up to kSlotCount get "-1 0".
    text += std::to_string(slot++) + "=" + std::to_string(book) + " " + std::to_string(book * 10) + "\n";
  }
  for (; slot < ReadingHistory::kSlotCount; ++slot) {
    text += std::to_string(slot) + "=-1 0\n";
  }
  text += "\n[Elsewhere]\nkept=\"as it was, with a comma\"\n";
  return text;
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string FolderListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order, so the names are sorted to make listings comparable.
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) {
    listing += (listing.empty() ? "" : " ") + name;
  }
  return listing;
}
