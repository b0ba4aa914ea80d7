#pragma once

#include <string>

// The project's libunrar.so beside the test program (PAGORIN_BIN_DIR, else the program's own
// folder), or empty when it has not been built.
std::string BuiltUnrarLibrary();
