#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "worker_ring.h"

// How a worker ended.
struct WorkerEnd {
  bool outOfMemory = false;  // it reported that its address-space limit was reached
};

// One running worker, the library's ends of its two channels and the ring of data slots they
// share. The worker is killed and reaped when this is destroyed, so that no process is left
// behind.
class WorkerProcess {
 public:
  // Starts `executable` with `archiveFd` as its archive, or as a spare that waits for one when
  // `archiveFd` is -1; nothing when it cannot be started.
  static std::optional<WorkerProcess> start(const std::string& executable, int archiveFd);

  WorkerProcess(WorkerProcess&& other) noexcept;
  WorkerProcess& operator=(WorkerProcess&&) = delete;
  WorkerProcess(const WorkerProcess&) = delete;
  ~WorkerProcess();

  pid_t pid() const { return m_pid; }
  int requestFd() const { return m_requestFd; }
  int replyFd() const { return m_replyFd; }
  // kRingBytes, mapped read-only for as long as this lives.
  const unsigned char* ring() const { return m_ring.slots; }

  // Until a spare says it is confined and waits; false (it is ended) when it does not by then.
  bool awaitReady(std::chrono::milliseconds within);
  // A spare's archive, sent over its request socket; false when the spare cannot take it.
  bool handOver(int archiveFd);
  // Whether a spare still waits as it was left: it runs and has said nothing. One that ended is
  // reaped.
  bool idle();

  // Kills the worker, if it still runs, and reaps it; tells how it ended. Later calls give the
  // same answer.
  WorkerEnd end();

 private:
  WorkerProcess(pid_t pid, int requestFd, int replyFd, const WorkerRing& ring)
      : m_pid(pid), m_requestFd(requestFd), m_replyFd(replyFd), m_ring(ring) {}

  pid_t m_pid;
  int m_requestFd;
  int m_replyFd;
  WorkerRing m_ring;
  std::optional<WorkerEnd> m_end;
};
