// Another copy of the program as far as the settings lock goes, in a process of its own:
//   settings_lock_holder SETTINGS-FILE WAIT-MS
// Waits up to WAIT-MS for the settings file's lock and says "held" or "failed ERRNO" on a line
// of its own. It holds the lock until its standard input ends.
#include "platform/settings_file_lock.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  const SettingsFileLock lock(argv[1], std::chrono::milliseconds(std::strtol(argv[2], nullptr, 10)));
  if (!lock.held()) {
    std::printf("failed %d\n", lock.error());
    std::fflush(stdout);
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char buffer[64];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
