/*
 * Answers the help and version options for both the program and its launcher before either starts
 * its real work. Each entry point passes its name and its help function to Answer, which finds the
 * request and prints the text. The result is an exit code when something was answered, and empty
 * when the caller should carry on.
 */
#include "app/command_line_answers.h"

#include "app/reader_app.h"
#include "platform/settings_file_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum class Request { None, Help, Version };

// The first of the two requests on the command line wins.
Request FindRequest(int argc, char** argv) {
  // Starts after the program's name. Arguments must match exactly, and others, such as disc paths,
  // are passed over, so a request is found after them too.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      return Request::Help;
    }
    if (argument == "--version" || argument == "-v") {
      return Request::Version;
    }
  }
  return Request::None;
}

std::string SettingsLines() {
  const std::string file = SettingsFileStore::userFilePath(CReaderApp::kRegistryKey, CReaderApp::kApplicationName);
  // The first line shows the path worked out for this user, the next two the general rule. The
  // rule is fixed text, so it must be changed by hand if the key or the application name changes.
  return "Settings: " + file +
         "\n  (~/.config/Mirostan/Shelvora 1.0/Pagorin.conf; $XDG_CONFIG_HOME, when set,\n"
         "  takes the place of ~/.config)\n";
}

std::string ProgramHelp() {
  return "Usage: pagorin [--help | --version] [DISC [DISC]]\n"
         "\n"
         "Pagorin reads the Russian book library of two CD-ROMs: the catalogue\n"
         "textsr.dbf in the folder it is started in, and each book from its RAR archive\n"
         "on the disc in the CD drive. The menu entry starts it in the folder that holds\n"
         "the catalogue.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "  -v, --version  print the version and exit\n"
         "  DISC           a disc of the library for this session: its folder, or a disc\n"
         "                 image (.iso, .bin, .cue, .nrg, .mdf); each takes a free drive\n"
         "                 letter from D:, and the catalogue is loaded from the one that\n"
         "                 holds textsr.dbf. A file that holds neither a marker file of\n"
         "                 the library nor textsr.dbf is named in a message.\n"
         "Other options are ignored.\n"
         "\n" +
         SettingsLines() +
         "\n"
         "A drive letter maps to a folder or a disc image in the section [Drives] of\n"
         "that file, one key per letter:\n"
         "  [Drives]\n"
         "  D=/media/cdrom0\n"
         "  E=/home/reader/discs/disc2.iso\n"
         "Without such a line, the mounted CD and DVD file systems take the letters from\n"
         "D: on.\n"
         "\n"
         "The keys and the files: man pagorin\n";
}

std::string LauncherHelp() {
  return "Usage: pagorin-launcher [--help | --version] [DISC [DISC]]\n"
         "\n"
         "What the menu entry starts: it changes to the folder that holds textsr.dbf\n"
         "(the folder of the chosen CD drive, else ~/.local/share/Pagorin, else the home\n"
         "folder) and runs pagorin there, with the discs given (folders or disc images).\n"
         "\n" +
         SettingsLines() +
         "\n"
         "More: man pagorin\n";
}

// A help that cannot be written, to a full disc or a closed pipe, is a failure.
int Print(const char* program, const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // Standard output is buffered, so a write error may appear only at the flush. Without it the
  // failure would come at exit, after 0 had been returned. ferror also catches an error that fputs
  // met earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno));
    return 1;
  }
  return 0;
}

// The help comes as a function, so its text and the settings path are made only when help is asked
// for.
std::optional<int> Answer(int argc, char** argv, const char* program, std::string (*help)()) {
  switch (FindRequest(argc, argv)) {
    case Request::None:
      return std::nullopt;
    case Request::Help:
      return Print(program, help());
    case Request::Version:
      // PAGORIN_VERSION must be a string literal, because it is joined to its neighbours at
      // compile time.
      return Print(program, std::string(program) + " " PAGORIN_VERSION "\n");
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> AnswerProgramCommandLine(int argc, char** argv) {
  return Answer(argc, argv, "pagorin", ProgramHelp);
}

std::optional<int> AnswerLauncherCommandLine(int argc, char** argv) {
  return Answer(argc, argv, "pagorin-launcher", LauncherHelp);
}
