/*
 * Takes a non-empty PAGORIN_BIN_DIR as given, else the parent of the path /proc/self/exe links to.
 */
#include "support/built_programs.h"

#include <cstdlib>

std::filesystem::path BuiltProgramFolder() {
  if (const char* configured = std::getenv("PAGORIN_BIN_DIR"); configured != nullptr && *configured != '\0') {
    return configured;
  }
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}
