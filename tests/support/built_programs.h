#pragma once

#include <filesystem>

// The folder of the project's built programs and libunrar.so: PAGORIN_BIN_DIR, which ctest
// sets, else the folder of the running test program, where the build puts them too.
std::filesystem::path BuiltProgramFolder();
