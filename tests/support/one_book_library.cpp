/*
 * Lays out a disc folder and a catalogue that describe the same single book. The text goes into a
 * stored archive, and its byte count and base name go into the catalogue row, so a change to one
 * side needs the same change on the other.
 */
#include "support/one_book_library.h"

#include "support/dbase_writer.h"
#include "support/rar_writer.h"

#include <fstream>
#include <stdexcept>

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing brings out write errors that the destructor would swallow; a failed open is caught
  // here too.
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

std::string WriteOneBookLibrary(const std::filesystem::path& folder, const std::vector<std::uint8_t>& oemText) {
  const std::filesystem::path disc = folder / "disc";
  const std::filesystem::path archive = disc / "RUSSIAN" / "Classics" / "BOOK.RAR";
  WriteFile(disc / "library.#01", {});
  WriteFile(archive, WriteStoredRar({RarEntry{"BOOK.TXT", oemText}}));
  WriteFile(folder / "textsr.dbf",
            WriteCatalogue({MakeCatalogueRow("Автор", "Книга", "классика", static_cast<std::int32_t>(oemText.size()),
                                             "BOOK", 1, 0)}));
  return archive.string();
}
