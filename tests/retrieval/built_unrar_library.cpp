#include "built_unrar_library.h"

#include "retrieval/unrar_library.h"

#include <cstdlib>
#include <filesystem>

std::string BuiltUnrarLibrary() {
  std::error_code error;
  std::filesystem::path folder;
  if (const char* configured = std::getenv("PAGORIN_BIN_DIR"); configured != nullptr && *configured != '\0') {
    folder = configured;
  } else {
    folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  }
  const std::filesystem::path library = folder / kUnrarLibraryName;
  return std::filesystem::is_regular_file(library, error) ? library.string() : std::string();
}
