/*
 * Reads the tab-separated manifest into rows, passing over the first line, empty lines and lines
 * with fewer than five fields.
 */
#include "rar_manifest.h"

#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  // A tab at the very end adds no empty field: "a", tab, "b", tab gives two fields, not three.
  while (std::getline(stream, field, '\t')) {
    fields.push_back(field);
  }
  return fields;
}

}  // namespace

std::vector<ManifestRow> ReadRarManifest(const std::filesystem::path& folder) {
  std::vector<ManifestRow> rows;
  std::ifstream in(folder / "MANIFEST.tsv");
  std::string line;
  bool heading = true;
  while (std::getline(in, line)) {
    if (heading || line.empty()) {
      heading = false;
      continue;
    }
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() < 5) {
      continue;
    }
    ManifestRow row;
    row.file = fields[0];
    row.expectError = fields[1] == "error";
    row.firstEntry = fields[2];
    // Text that does not start with a number makes this throw.
    row.unpackedSize = std::stoull(fields[3]);
    row.md5 = fields[4];
    rows.push_back(row);
  }
  return rows;
}
