// pagorin-launcher: what the desktop entry starts. It changes to the folder that holds the
// catalogue and then becomes the program itself.
#include "app/catalogue_folder.h"
#include "app/command_line_answers.h"
#include "app/reader_app.h"
#include "platform/drive_table.h"
#include "platform/settings_file_store.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The program lies beside the launcher in the build folder, and in bin/ once installed.
std::filesystem::path ProgramOfLauncher(const std::filesystem::path& launcherFolder) {
  const std::filesystem::path inBuild = launcherFolder / "pagorin";
  std::error_code error;
  if (std::filesystem::is_regular_file(inBuild, error)) {
    return inBuild;
  }
  return (launcherFolder / PAGORIN_PROGRAM_FROM_LAUNCHER).lexically_normal();
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = AnswerLauncherCommandLine(argc, argv)) {
    return *status;
  }
  const SettingsFileStore settings(CReaderApp::kRegistryKey, CReaderApp::kApplicationName);
  const std::filesystem::path dataFolder =
      QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Pagorin")).toStdString();
  const std::filesystem::path home = QDir::homePath().toStdString();
  // The discs given (the desktop entry's files) are named from the folder the launcher started in.
  std::vector<std::string> discs;
  for (int i = 1; i < argc; ++i) {
    std::error_code absoluteError;
    discs.push_back(std::filesystem::absolute(argv[i], absoluteError).string());
  }
  const std::filesystem::path folder =
      ChooseCatalogueFolder(settings, DriveTable::fromSystem(settings), dataFolder, home);
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "pagorin-launcher: cannot change to %s: %s\n", folder.c_str(), std::strerror(errno));
  }

  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string program = ProgramOfLauncher(self.parent_path()).string();
  std::vector<char*> arguments{const_cast<char*>(program.c_str())};
  for (std::string& disc : discs) {
    arguments.push_back(disc.data());
  }
  arguments.push_back(nullptr);
  ::execv(program.c_str(), arguments.data());
  std::fprintf(stderr, "pagorin-launcher: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 127;
}
