#pragma once

#include <filesystem>
#include <string>

// The project's libunrar.so beside the test program (PAGORIN_BIN_DIR, else the program's own
// folder), or empty when it has not been built.
std::string BuiltUnrarLibrary();

// Loads libunrar.so from a folder of its own where the stand-in worker has the real worker's
// name: the extractions that follow use the stand-in until the library is released.
// The folder's path is empty when the stand-in is not built (the test is then skipped).
std::filesystem::path LoadStandInUnrarLibrary(const std::filesystem::path& folder);
