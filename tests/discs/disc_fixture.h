#pragma once

#include "support/temp_dir.h"

#include <map>
#include <string>
#include <vector>

// A disc of the library as a folder (upper-case 8.3 names, as the discs of 2000 have them) and
// its ISO images made with genisoimage or xorriso.
struct DiscFixture {
  TempDir dir;
  std::string folder;
  std::map<std::string, std::string> files;  // path below the folder, '/' separated -> bytes

  // Writes the folder: the marker, the catalogue, a genre folder of a few hundred archives (its
  // directory fills several sectors), a name without an extension and, when `longNames`, names
  // that only Joliet and Rock Ridge keep.
  explicit DiscFixture(bool longNames = false);
  // An image of the folder with the given options; empty with `error` set when none can be made.
  std::string image(const std::string& name, const std::vector<std::string>& options, std::string& error) const;
};

// The bytes of a file.
std::string ReadWholeFile(const std::string& path);
