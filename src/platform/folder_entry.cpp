/*
 * Scans the folder to its end instead of stopping at the first match, keeping the smallest
 * matching name.
 */
#include "platform/folder_entry.h"

#include "platform/ascii_case.h"

#include <dirent.h>

std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (EqualsIgnoringAsciiCase(candidate, name) && (!best || candidate < *best)) {
      // Copied, because the next readdir may overwrite the entry that candidate points into.
      best = std::string(candidate);
    }
  }
  ::closedir(dir);
  return best;
}
