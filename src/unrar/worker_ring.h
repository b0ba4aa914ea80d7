#pragma once

#include <optional>

// The ring of data slots that a worker fills: kRingBytes of shared memory, sealed so that the
// worker can neither shrink nor grow it under the library's feet, and mapped read-only on the
// library's side. A ring whose worker has ended is cleared and kept for the next one, so that it
// is made once per process and not for every book.
struct WorkerRing {
  int fd = -1;
  const unsigned char* slots = nullptr;
};

std::optional<WorkerRing> AcquireWorkerRing();
// Only once its worker has ended and been reaped: nothing may write into it any more.
void ReleaseWorkerRing(const WorkerRing& ring);
