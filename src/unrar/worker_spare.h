#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "worker_process.h"

// The next archives' workers, started ahead of them: exec, the dynamic loader and the system-call
// filter are done while nobody waits, and only a spare that has said it is confined is handed
// out; it waits idle for its archive.
// Each spare serves one archive, and two wait: the indexer takes one archive after another, and a
// book opened meanwhile finds the other ready. While more archives than that are open at once
// (the search window unpacks the books of a screen on several threads), as many spares wait as
// were open, up to eight, until that burst has been over for a while. Replacements are started on
// a thread of this object's own, which the spares die with (their parent-death signal follows
// the thread that started them), several at once, once an archive that took one is done with or
// a millisecond after it was taken, whichever comes first: the start does not compete for the
// processors with a small book, which takes a fraction of a millisecond, and still overlaps a
// larger one's decoding.
class SpareWorker {
 public:
  // A reader who searches asks for the next screen within seconds; a burst's extra spares are
  // ended once `burstKeep` has passed without one.
  static constexpr std::chrono::milliseconds kBurstKeep{10000};

  explicit SpareWorker(std::string executable, std::chrono::milliseconds burstKeep = kBurstKeep);
  // Ends the waiting spares, reaped, and the thread.
  ~SpareWorker();
  SpareWorker(const SpareWorker&) = delete;
  SpareWorker& operator=(const SpareWorker&) = delete;

  // The spare that has waited longest, after one on its way if none is there yet and another
  // caller does not wait for it already; nothing when none could be started, none is on its way
  // for this caller, or the one given has died meanwhile (it is reaped and replaced, never handed
  // out): the caller then starts a worker of its own. Each call counts as an archive open until
  // its retire() or done().
  std::optional<WorkerProcess> take();
  // The process id of the spare that take() gives now, once the one on its way is there; with
  // none waiting and none on its way, one is started. -1 when it could not be.
  pid_t waitingPid();
  // So many archives are about to be opened at once: as many spares (up to eight) are started
  // now and kept waiting as during a burst.
  void expect(std::size_t archives);
  // How many spares wait now, for the tests.
  std::size_t waitingCount();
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
