/*
 * Sorts the command-line arguments into discs that can be used and ones that are turned away. Each
 * candidate path is examined through a throwaway drive table before it gets a letter, so the
 * caller's table is only read here; the letters found are laid over a copy of that table in a
 * separate step afterwards.
 */
#include "app/start_discs.h"

#include "app/catalogue_folder.h"
#include "retrieval/disc_location.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

bool HoldsCatalogue(const std::string& path) {
  const CatalogueFile file = CatalogueFileOnDisc(path);
  std::error_code error;
  return file.inImage() || std::filesystem::is_regular_file(file.path, error);
}

}  // namespace

StartDiscs ExamineStartDiscs(const std::vector<std::string>& arguments, const DriveTable& drives) {
  StartDiscs discs;
  std::optional<char> first;
  std::string_view letters = "DEFGHIJKLMNOPQRSTUVWXYZAB";
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument.front() == '-') {
      continue;
    }
    std::error_code error;
    const std::string path = std::filesystem::absolute(argument, error).lexically_normal().string();
    // The probe holds this one path, so its E says nothing about the letter the disc gets later.
    DriveTable probe;
    probe.assign('E', path, DriveType::CdRom);
    const bool catalogue = HoldsCatalogue(path);
    if (ReadDiscNumber('E', probe) == 0 && !catalogue) {
      discs.rejected.push_back(argument);
      continue;
    }
    // Letters are used up from the front: with D taken in `drives`, the first disc gets E, and the
    // next finds E in discs.letters and gets F. A and B come last.
    while (!letters.empty() && (static_cast<int>(drives.type(letters.front())) > static_cast<int>(DriveType::NoRootDir) ||
                                discs.letters.count(letters.front()) != 0)) {
      letters.remove_prefix(1);
    }
    if (letters.empty()) {
      discs.rejected.push_back(argument);
      continue;
    }
    const char letter = letters.front();
    discs.letters[letter] = path;
    if (!first) {
      first = letter;
    }
    if (catalogue && !discs.chosen) {
      discs.chosen = letter;
    }
  }
  // Without a catalogue anywhere the first usable disc is chosen; with no usable disc this stays
  // empty.
  if (!discs.chosen) {
    discs.chosen = first;
  }
  return discs;
}

DriveTable WithStartDiscs(DriveTable drives, const StartDiscs& discs) {
  for (const auto& [letter, path] : discs.letters) {
    drives.assign(letter, path, DriveType::CdRom);
  }
  return drives;
}

std::string RejectedDiscMessage(const std::string& path) {
  return path + ": neither a marker file of the library (library.#01, library.#02) nor textsr.dbf is there";
}
