#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One row of MANIFEST.tsv beside the real archives: what reading the first file must give.
struct ManifestRow {
  std::string file;
  bool expectError = false;
  std::string firstEntry;  // in parentheses where the name is described rather than given
  std::uint64_t unpackedSize = 0;
  std::string md5;
};

// The rows of `folder`/MANIFEST.tsv, without its heading; empty when there is no manifest.
std::vector<ManifestRow> ReadRarManifest(const std::filesystem::path& folder);
