/*
 * Picks or starts the worker process for one archive, sends it fixed-size requests over a socket
 * and cuts the byte stream of its reply pipe into whole replies. next() hands out what the buffer
 * already holds and calls receive() only while a reply is incomplete. Each failure goes through
 * fail(), which ends the process and is remembered, so that send() and next() give nothing
 * afterwards. The interrupt descriptor belongs to a thread, so it must be set on the thread that
 * waits.
 */
#include "worker_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "worker_spare.h"

namespace {

// Each thread's own: a wait runs on the thread that called in, and ends only for its caller's cancel.
thread_local int g_interruptFd = -1;

// Room for several of the largest replies, so that one read takes whatever the pipe holds.
constexpr std::size_t kReceiveBufferBytes = 64 * 1024;

// A hang-up or an error counts too: the other end being closed also ends the wait.
bool Readable(const pollfd& entry) { return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0; }

}  // namespace

void SetWorkerInterruptFd(int fd) { g_interruptFd = fd; }

// The caller keeps `archiveFd` whatever the outcome. A spare that fails the handover is not fatal:
// a worker is then started for this archive alone.
std::optional<WorkerConnection> WorkerConnection::start(const WorkerLaunch& launch, int archiveFd) {
  std::optional<WorkerProcess> process;
  struct stat archive {};
  if (launch.spares != nullptr && ::fstat(archiveFd, &archive) == 0 &&
      static_cast<std::uint64_t>(archive.st_size) <= kMostSpareArchiveBytes) {
    std::optional<WorkerProcess> spare = launch.spares->take();
    if (spare && spare->handOver(archiveFd)) {
      process.emplace(std::move(*spare));
    }
  }
  if (!process) {
    std::optional<WorkerProcess> own = WorkerProcess::start(launch.executable, archiveFd);
    if (!own) {
      return std::nullopt;
    }
    process.emplace(std::move(*own));
  }
  return WorkerConnection(std::move(*process), launch.stallPeriod, launch.spares);
}

WorkerConnection::WorkerConnection(WorkerProcess process, std::chrono::milliseconds stallPeriod,
                                   SpareWorker* reaper)
    : m_process(std::move(process)), m_stallPeriod(stallPeriod), m_reaper(reaper), m_buffer(kReceiveBufferBytes) {}

// Taking the reaper away leaves the other's destructor nothing to retire or report.
WorkerConnection::WorkerConnection(WorkerConnection&& other) noexcept
    : m_process(std::move(other.m_process)), m_stallPeriod(other.m_stallPeriod),
      m_reaper(std::exchange(other.m_reaper, nullptr)), m_buffer(std::move(other.m_buffer)),
      m_start(other.m_start), m_end(other.m_end), m_failure(other.m_failure) {}

WorkerConnection::~WorkerConnection() {
  // A failed worker was reaped already; one that served its archive need not be waited for here.
  if (m_reaper != nullptr && m_failure == WorkerFailure::None && m_process.pid() > 0) {
    m_reaper->retire(std::move(m_process));
  } else if (m_reaper != nullptr) {
    m_reaper->done();
  }
}

// The first failure stands, so the process is ended once and a later, secondary error cannot hide
// the cause.
void WorkerConnection::fail(WorkerFailure failure) {
  if (m_failure != WorkerFailure::None) {
    return;
  }
  const WorkerEnd end = m_process.end();
  m_failure = (failure == WorkerFailure::Died && end.outOfMemory) ? WorkerFailure::OutOfMemory : failure;
}

bool WorkerConnection::send(const Request& request) {
  if (m_failure != WorkerFailure::None) {
    return false;
  }
  // A worker that is gone must not take the caller with it through SIGPIPE. A full socket
  // means a worker that stopped taking its requests.
  ssize_t sent = -1;
  do {
    sent = ::send(m_process.requestFd(), &request, sizeof request, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) {
    fail(sent < 0 && errno == EAGAIN ? WorkerFailure::Garbage : WorkerFailure::Died);
    return false;
  }
  return true;
}

// Bytes move or are overwritten here, which is why a payload is valid only until the following
// next(). Unread bytes 60000 to 60010, when moved, become 0 to 10. There must be room behind them:
// a read of zero bytes would look like a closed pipe.
bool WorkerConnection::receive(WorkerDeadline deadline) {
  if (m_start == m_end) {
    m_start = m_end = 0;
  } else if (m_buffer.size() - m_end < sizeof(ReplyHead) + kMostReplyBytes) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
    m_end -= m_start;
    m_start = 0;
  }
  using Clock = std::chrono::steady_clock;
  for (;;) {
    // Reading comes before the deadline check, so bytes that have already arrived count even when
    // time is up.
    const ssize_t got = ::read(m_process.replyFd(), m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got > 0) {
      m_end += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      fail(WorkerFailure::Died);  // its end of the pipe closed
      return false;
    }
    if (errno != EAGAIN && errno != EINTR) {
      fail(WorkerFailure::Died);
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      fail(WorkerFailure::Stalled);
      return false;
    }
    pollfd watched[2] = {{m_process.replyFd(), POLLIN, 0}, {g_interruptFd, POLLIN, 0}};
    // The cast cuts fractions off: with 2.7 ms left it gives 2, and the poll waits up to 3 rather
    // than waking early. A failed or interrupted poll just leads to another read.
    const int ready = ::poll(watched, watched[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
    if (ready > 0 && watched[1].fd >= 0 && Readable(watched[1])) {
      fail(WorkerFailure::Interrupted);
      return false;
    }
  }
}

// Looks only at the buffer, not at the pipe.
bool WorkerConnection::hasReply() const {
  const std::size_t held = m_end - m_start;
  if (m_failure != WorkerFailure::None || held < sizeof(ReplyHead)) {
    return false;
  }
  ReplyHead head;
  std::memcpy(&head, m_buffer.data() + m_start, sizeof head);
  return held >= sizeof head + head.size;
}

std::optional<Reply> WorkerConnection::next(WorkerDeadline deadline) {
  while (m_failure == WorkerFailure::None) {
    const std::size_t held = m_end - m_start;
    if (held >= sizeof(ReplyHead)) {
      ReplyHead head;
      std::memcpy(&head, m_buffer.data() + m_start, sizeof head);
      // Checked before waiting for the rest, since the buffer keeps room for no larger reply.
      if (head.size > kMostReplyBytes) {
        fail(WorkerFailure::Garbage);
        break;
      }
      if (held >= sizeof head + head.size) {
        Reply reply{head.kind, m_buffer.data() + m_start + sizeof head, head.size};
        m_start += sizeof head + head.size;
        return reply;
      }
    }
    if (!receive(deadline)) {
      break;
    }
  }
  return std::nullopt;
}
