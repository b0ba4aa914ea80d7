/*
 * Scans the kernel's memory summary for one kilobyte figure and scales it.
 */
#include "process_memory.h"

#include <fstream>
#include <string>

double AnonymousMegabytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string key;
  while (rollup >> key) {
    if (key == "Anonymous:") {
      double kilobytes = 0;
      rollup >> kilobytes;
      return kilobytes / 1024.0;
    }
    rollup.ignore(4096, '\n');
  }
  // Also reached when the file cannot be opened.
  return 0;
}
