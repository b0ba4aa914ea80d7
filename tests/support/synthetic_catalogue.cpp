/*
 * Runs make-catalogue at most once for each record count that succeeds and keeps the path for
 * later calls.
 */
#include "support/synthetic_catalogue.h"

#include "support/built_programs.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <map>

const std::string& SyntheticCatalogue(std::int64_t records) {
  static TempDir folder;
  static std::map<std::int64_t, std::string> written;
  auto found = written.find(records);
  if (found != written.end()) {
    return found->second;
  }
  const std::string path = folder.file("textsr-" + std::to_string(records) + ".dbf");
  const std::string command = "'" + (BuiltProgramFolder() / "make-catalogue").string() + "' " +
                              std::to_string(records) + " '" + path + "' >/dev/null";
  if (std::system(command.c_str()) != 0) {
    static const std::string none;
    return none;
  }
  // A map leaves its elements in place when others are added, so the returned reference stays
  // valid. A failed run is not stored, and the next call tries again.
  return written.emplace(records, path).first->second;
}
