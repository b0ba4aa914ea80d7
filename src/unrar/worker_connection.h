#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "worker_process.h"
#include "worker_protocol.h"

// How a worker is started and watched; the published entry points use DefaultWorkerLaunch(),
// the tests a stand-in executable and a shorter stall period.
struct WorkerLaunch {
  std::string executable;
  // How long the worker may go without a byte of reply before it counts as hung.
  std::chrono::milliseconds stallPeriod{0};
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

// The library's side of the conversation with one worker. Every wait is a loop with a timeout
// that also watches the interrupt descriptor; any failure ends the worker at once.
class WorkerConnection {
 public:
  static std::optional<WorkerConnection> start(const WorkerLaunch& launch, int archiveFd);

  bool send(const Request& request);
  // The next whole reply; nothing once the connection has failed.
  std::optional<Reply> next();
  // Whether next() has a whole reply at hand, without waiting.
  bool hasReply() const;
  // The ring of data slots that the worker fills.
  unsigned char* ring() const { return m_process.ring(); }
  // Ends the worker because its replies made no sense.
  void reject() { fail(WorkerFailure::Garbage); }

  WorkerFailure failure() const { return m_failure; }
  pid_t workerPid() const { return m_process.pid(); }

 private:
  WorkerConnection(WorkerProcess process, std::chrono::milliseconds stallPeriod);
  // Reads what the worker has sent, waiting for at least one byte.
  bool receive();
  void fail(WorkerFailure failure);

  WorkerProcess m_process;
  std::chrono::milliseconds m_stallPeriod;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_start = 0;  // of the first byte not yet handed out
  std::size_t m_end = 0;    // of the last byte received, plus one
  WorkerFailure m_failure = WorkerFailure::None;
};

// While a wait for a worker runs, `fd` becoming readable ends it (-1: nothing ends it). The
// byte is left where it is, for whoever else watches the descriptor.
void SetWorkerInterruptFd(int fd);
