// pagorin-unrar-worker: the only process that runs the RAR readers. libunrar.so starts one for
// each archive it opens, with the archive, its request socket and a reply pipe as descriptors 3
// to 5, and its own process id as the one argument.
#include <unistd.h>

#include <cstdint>

#include "worker/worker_confinement.h"
#include "worker/worker_service.h"
#include "worker/worker_startup.h"

int main(int argc, char** argv) {
  std::uint64_t archiveBytes = 0;
  if (argc != 2 || !PrepareWorker(argv[1], archiveBytes) || !ConfineWorker(DecodingLimits(), archiveBytes)) {
    return 1;
  }
  // Nothing is left to flush: standard output is /dev/null and the filter would refuse a write to it.
  ::_exit(ServeArchiveRequests());
}
