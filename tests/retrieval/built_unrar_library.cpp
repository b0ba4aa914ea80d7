#include "built_unrar_library.h"

#include "retrieval/unrar_library.h"
#include "support/built_programs.h"

#include <filesystem>

std::string BuiltUnrarLibrary() {
  std::error_code error;
  const std::filesystem::path library = BuiltProgramFolder() / kUnrarLibraryName;
  return std::filesystem::is_regular_file(library, error) ? library.string() : std::string();
}
