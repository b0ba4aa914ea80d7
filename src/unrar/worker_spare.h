#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "worker_process.h"

// The next archive's worker, started ahead of it: exec, the dynamic loader and the system-call
// filter are done while nobody waits, and only a spare that has said it is confined is handed
// out; it waits idle for its archive.
// Each spare serves one archive, and two wait: the indexer takes one archive after another, and a
// book opened meanwhile finds the other ready. The next is started on a thread of this object's
// own, which the spares die with (their parent-death signal follows the thread that started
// them), once an archive that took one is done with or a millisecond after it was taken,
// whichever comes first: the start does not compete for the processors with a small book, which
// takes a fraction of a millisecond, and still overlaps a larger one's decoding.
class SpareWorker {
 public:
  explicit SpareWorker(std::string executable);
  // Ends the waiting spare, reaped, and the thread.
  ~SpareWorker();
  SpareWorker(const SpareWorker&) = delete;
  SpareWorker& operator=(const SpareWorker&) = delete;

  // The spare that has waited longest, after the one on its way if none is there yet; nothing
  // when it could not be started or has died meanwhile (it is reaped and replaced, never handed
  // out). The next starts at the next retire() or done(), a millisecond later at the latest.
  std::optional<WorkerProcess> take();
  // The process id of the spare that take() gives now, once the one on its way is there; with
  // fewer waiting and none on its way, one is started. -1 when it could not be.
  pid_t waitingPid();
  // A worker whose archive is done with: killed, reaped and its ring cleared for the next on
  // this object's thread, so that closing an archive waits for none of it.
  void retire(WorkerProcess worker);
  // An archive whose worker ended otherwise is done with.
  void done();

 private:
  struct State;
  // Shared with the thread; left alone in a child that a fork made of this process.
  State* m_state;
  pid_t m_owner;
};
