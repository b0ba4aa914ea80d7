#include "built_unrar_library.h"

#include "retrieval/unrar_library.h"
#include "support/built_programs.h"
#include "support/recorders.h"

#include <filesystem>

std::string BuiltUnrarLibrary() {
  std::error_code error;
  const std::filesystem::path library = BuiltProgramFolder() / kUnrarLibraryName;
  // With the error_code overload a missing file reads as false instead of throwing.
  return std::filesystem::is_regular_file(library, error) ? library.string() : std::string();
}

std::filesystem::path LoadStandInUnrarLibrary(const std::filesystem::path& folder) {
  const std::filesystem::path built = BuiltProgramFolder();
  if (!std::filesystem::exists(built / "unrar-stand-in-worker")) {
    return {};
  }
  // copy_file throws when its target exists, so the folder must hold neither file yet.
  std::filesystem::copy_file(built / kUnrarLibraryName, folder / kUnrarLibraryName);
  std::filesystem::copy_file(built / "unrar-stand-in-worker", folder / "pagorin-unrar-worker");
  RecordingMessageBox loading;
  return LoadUnrarLibraryFrom((folder / kUnrarLibraryName).string(), loading) ? folder : std::filesystem::path();
}
