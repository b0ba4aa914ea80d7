// A copy of the program's settings side, as a separate process that tests can kill: it closes
// books through the real settings file store and reading history, one after another.
//   history_closer SETTINGS-FILE FIRST-CLOSE [COUNT]
// Close number i remembers book i % 23 at line i; without COUNT it writes "c" to its output as
// it begins and goes on until it is killed.
#include "history/reading_history.h"
#include "platform/settings_file_store.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  SettingsFileStore store{std::string(argv[1])};
  ReadingHistory history(store);
  const long first = std::strtol(argv[2], nullptr, 10);
  const long count = argc > 3 ? std::strtol(argv[3], nullptr, 10) : -1;
  if (count < 0) {
    // Told as the closes begin, so that a kill timed from here lands among them however slowly
    // this process started.
    std::fputc('c', stdout);
    std::fflush(stdout);
  }
  for (long i = first; count < 0 || i < first + count; ++i) {
    history.remember(static_cast<std::int32_t>(i % 23), static_cast<std::int32_t>(i));
  }
  return 0;
}
