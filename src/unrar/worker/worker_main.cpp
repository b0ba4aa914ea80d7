// pagorin-unrar-worker: the only process that runs the RAR readers. libunrar.so starts one for
// each archive it opens, with the archive, its request socket, a reply pipe and the ring as
// descriptors 3 to 6 and its own process id as the argument; or, ahead of its archive, as a spare
// without descriptor 3 and with kWorkerSpareArgument after the process id.
#include <unistd.h>

#include <cstdint>

#include "worker/worker_service.h"
#include "worker/worker_startup.h"

int main(int argc, char** argv) {
  std::uint64_t archiveBytes = 0;
  unsigned char* ring = nullptr;
  if (!StartWorker(argc, argv, archiveBytes, ring)) {
    return 1;
  }
  // Nothing is left to flush: standard output is /dev/null and the filter would refuse a write to it.
  ::_exit(ServeArchiveRequests(ring));
}
