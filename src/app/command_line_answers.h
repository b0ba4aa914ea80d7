#pragma once

#include <optional>

// The installed programs read no options but --help and --version (or -h and -v), which they
// answer on standard output before any window system is reached, so that both work without a
// display. Each returns the exit status when the command line asks for one of them, and nothing
// otherwise; every other argument is ignored.
std::optional<int> AnswerProgramCommandLine(int argc, char** argv);   // pagorin
std::optional<int> AnswerLauncherCommandLine(int argc, char** argv);  // pagorin-launcher
