#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "worker_process.h"

// The next archive's worker, started ahead of it: exec, the dynamic loader and the system-call
// filter are done while nobody waits, and only a spare that has said it is confined is handed
// out; it waits idle for its archive.
// Each spare serves one archive; taking it starts the next at once, on a thread of this object's
// own, which the spares die with (their parent-death signal follows the thread that started them).
class SpareWorker {
 public:
  explicit SpareWorker(std::string executable);
  // Ends the waiting spare, reaped, and the thread.
  ~SpareWorker();
  SpareWorker(const SpareWorker&) = delete;
  SpareWorker& operator=(const SpareWorker&) = delete;

  // The waiting spare, after the one on its way if it is not there yet; nothing when it could not
  // be started or has died meanwhile (it is reaped and replaced, never handed out).
  std::optional<WorkerProcess> take();
  // The process id of the spare that waits now, once the one on its way is there; -1 for none.
  pid_t waitingPid();
  // A worker whose archive is done with: killed at once, then reaped and its ring cleared for
  // the next on this object's thread, so that closing an archive waits for neither.
  void retire(WorkerProcess worker);

 private:
  struct State;
  // Shared with the thread; left alone in a child that a fork made of this process.
  State* m_state;
  pid_t m_owner;
};
