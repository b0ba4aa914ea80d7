#pragma once

#include <optional>

// The ring of data slots that a worker fills: kRingBytes of shared memory, sealed so that the
// worker can neither shrink nor grow it under the library's feet. A ring whose worker has ended
// is kept for the next one, so that its pages are made once per process and not for every book.
struct WorkerRing {
  int fd = -1;
  unsigned char* slots = nullptr;
};

std::optional<WorkerRing> AcquireWorkerRing();
// Only once its worker has ended and been reaped: nothing may write into it any more.
void ReleaseWorkerRing(const WorkerRing& ring);
