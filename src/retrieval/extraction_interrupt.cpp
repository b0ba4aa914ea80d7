/*
 * Holds one descriptor for the whole process and polls it without reading.
 */
#include "retrieval/extraction_interrupt.h"

#include <poll.h>

namespace {

int g_interruptFd = -1;

}  // namespace

void SetExtractionInterruptFd(int fd) { g_interruptFd = fd; }

int ExtractionInterruptFd() { return g_interruptFd; }

bool ExtractionInterrupted() {
  if (g_interruptFd < 0) {
    return false;
  }
  pollfd entry{g_interruptFd, POLLIN, 0};
  // The zero timeout keeps this from waiting; a failed poll gives false.
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}
