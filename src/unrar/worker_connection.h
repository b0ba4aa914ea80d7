#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "worker_process.h"
#include "worker_protocol.h"

class SpareWorker;

// How a worker is started and watched; the published entry points use DefaultWorkerLaunch(),
// the tests a stand-in executable and a shorter stall period.
struct WorkerLaunch {
  std::string executable;
  // How long the worker may take over one whole reply before it counts as hung; the time runs
  // from when the library starts to wait for it, however the bytes trickle in.
  std::chrono::milliseconds stallPeriod{0};
  // Where a worker started ahead of its archive waits, if anywhere; an archive too large for a
  // spare, or one that finds none alive, gets a worker of its own.
  SpareWorker* spares = nullptr;
};

// Why a connection failed; it gives nothing after that.
enum class WorkerFailure {
  None,
  Died,         // ended, by a signal or otherwise, before its reply was complete
  OutOfMemory,  // ended at its address-space limit
  Stalled,      // no reply for the stall period
  Garbage,      // sent what no worker sends
  Interrupted,  // the caller's interrupt descriptor became readable
};

struct Reply {
  ReplyKind kind{};
  const std::uint8_t* payload = nullptr;  // valid until the next call of next()
  std::size_t size = 0;
};

// By when a wait must have what it waits for.
using WorkerDeadline = std::chrono::steady_clock::time_point;

// The library's side of the conversation with one worker. Every wait is a loop that ends at a
// deadline and also watches the interrupt descriptor; any failure ends the worker at once.
class WorkerConnection {
 public:
  static std::optional<WorkerConnection> start(const WorkerLaunch& launch, int archiveFd);
  // The one moved from has no worker left to retire.
  WorkerConnection(WorkerConnection&& other) noexcept;
  WorkerConnection& operator=(WorkerConnection&&) = delete;
  // The worker is killed; with spares it is reaped and its ring cleared on their thread.
  ~WorkerConnection();

  bool send(const Request& request);
  // One stall period from now: what a call gives the worker for the reply it waits for.
  WorkerDeadline deadline() const { return std::chrono::steady_clock::now() + m_stallPeriod; }
  // The next whole reply, if it is complete by `deadline`; nothing once the connection has failed.
  std::optional<Reply> next(WorkerDeadline deadline);
  // Whether next() has a whole reply at hand, without waiting.
  bool hasReply() const;
  // The ring of data slots that the worker fills.
  const unsigned char* ring() const { return m_process.ring(); }
  // Ends the worker because its replies made no sense.
  void reject() { fail(WorkerFailure::Garbage); }

  WorkerFailure failure() const { return m_failure; }
  pid_t workerPid() const { return m_process.pid(); }

 private:
  WorkerConnection(WorkerProcess process, std::chrono::milliseconds stallPeriod, SpareWorker* reaper);
  // Reads what the worker has sent, waiting until `deadline` for at least one byte.
  bool receive(WorkerDeadline deadline);
  void fail(WorkerFailure failure);

  WorkerProcess m_process;
  std::chrono::milliseconds m_stallPeriod;
  // Who reaps the worker of a connection that ends well, off the caller's path; none: the
  // destructor reaps it.
  SpareWorker* m_reaper;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_start = 0;  // of the first byte not yet handed out
  std::size_t m_end = 0;    // of the last byte received, plus one
  WorkerFailure m_failure = WorkerFailure::None;
};

// While a wait for a worker runs on this thread, `fd` becoming readable ends it (-1: nothing ends
// it); other threads' waits watch their own. The byte is left where it is, for whoever else
// watches the descriptor.
void SetWorkerInterruptFd(int fd);
