#include "worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "worker_protocol.h"

namespace {

// Above every descriptor the worker is given, so that moving them into place overwrites none.
constexpr int kLowestStagingFd = 10;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
  int get() const { return m_fd; }
  int release() { const int fd = m_fd; m_fd = -1; return fd; }
  void reset(int fd = -1) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = fd;
  }

 private:
  int m_fd;
};

// A close-on-exec copy of `fd` numbered above the worker's own descriptors.
Descriptor Staged(int fd) { return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, kLowestStagingFd)); }

bool Spawn(const std::string& executable, int archiveFd, int requestFd, int replyFd, int ringFd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return false;
  }
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  // Its own process group: Ctrl+C in a terminal reaches the caller, which ends the worker itself.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  bool ready = true;
  ready = ready && posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
  ready = ready && posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0;
  // What the readers print about damaged archives goes nowhere the user sees.
  ready = ready && posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
  // A spare has no archive yet: the number stays free for the one it is sent.
  ready = ready && (archiveFd >= 0 ? posix_spawn_file_actions_adddup2(&actions, archiveFd, kWorkerArchiveFd)
                                   : posix_spawn_file_actions_addclose(&actions, kWorkerArchiveFd)) == 0;
  ready = ready && posix_spawn_file_actions_adddup2(&actions, requestFd, kWorkerRequestFd) == 0;
  ready = ready && posix_spawn_file_actions_adddup2(&actions, replyFd, kWorkerReplyFd) == 0;
  ready = ready && posix_spawn_file_actions_adddup2(&actions, ringFd, kWorkerRingFd) == 0;
  ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerLastFd + 1) == 0;
  const std::string parent = std::to_string(::getpid());
  std::array<char*, 4> arguments = {const_cast<char*>(executable.c_str()), const_cast<char*>(parent.c_str()),
                                    archiveFd >= 0 ? nullptr : const_cast<char*>(kWorkerSpareArgument), nullptr};
  // The worker needs nothing of the caller's environment but its time zone. Its allocator backs
  // the readers' windows with huge pages where it can: a fresh process otherwise pays a fault for
  // every 4 KB of a window.
  std::string timeZone = "TZ=";
  if (const char* zone = std::getenv("TZ")) {
    timeZone += zone;
  }
  std::string tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
  std::array<char*, 3> environment = {tunables.data(), timeZone.size() > 3 ? timeZone.data() : nullptr, nullptr};
  const bool started =
      ready && posix_spawn(&pid, executable.c_str(), &actions, &attributes, arguments.data(), environment.data()) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

}  // namespace

std::optional<WorkerProcess> WorkerProcess::start(const std::string& executable, int archiveFd) {
  int sockets[2] = {-1, -1};
  int pipe[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    return std::nullopt;
  }
  Descriptor requestOurs(sockets[0]);
  Descriptor requestTheirs(sockets[1]);
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  Descriptor replyOurs(pipe[0]);
  Descriptor replyTheirs(pipe[1]);
  const std::optional<WorkerRing> ring = AcquireWorkerRing();
  if (!ring) {
    return std::nullopt;
  }
  const Descriptor archive = archiveFd >= 0 ? Staged(archiveFd) : Descriptor();
  const Descriptor request = Staged(requestTheirs.get());
  const Descriptor reply = Staged(replyTheirs.get());
  const Descriptor ringStaged = Staged(ring->fd);
  pid_t pid = -1;
  if ((archiveFd >= 0 && archive.get() < 0) || request.get() < 0 || reply.get() < 0 || ringStaged.get() < 0 ||
      !Spawn(executable, archive.get(), request.get(), reply.get(), ringStaged.get(), pid)) {
    ReleaseWorkerRing(*ring);  // no worker ever saw it
    return std::nullopt;
  }
  // The caller waits with a timeout, so its end of the replies never blocks; nor do its
  // requests, which a worker that does not take them could otherwise hold up for ever.
  ::fcntl(replyOurs.get(), F_SETFL, O_NONBLOCK);
  ::fcntl(requestOurs.get(), F_SETFL, O_NONBLOCK);
  return WorkerProcess(pid, requestOurs.release(), replyOurs.release(), *ring);
}

WorkerProcess::WorkerProcess(WorkerProcess&& other) noexcept
    : m_pid(other.m_pid), m_requestFd(other.m_requestFd), m_replyFd(other.m_replyFd), m_ring(other.m_ring),
      m_end(other.m_end) {
  other.m_pid = -1;
  other.m_requestFd = -1;
  other.m_replyFd = -1;
  other.m_ring = WorkerRing{};
}

WorkerProcess::~WorkerProcess() {
  end();  // the worker is reaped: nothing writes into the ring any more
  if (m_ring.slots != nullptr) {
    ReleaseWorkerRing(m_ring);
  }
}

bool WorkerProcess::awaitReady(std::chrono::milliseconds within) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + within;
  ReplyHead head{};
  std::size_t got = 0;
  while (!m_end && got < sizeof head) {
    const ssize_t read = ::read(m_replyFd, reinterpret_cast<char*>(&head) + got, sizeof head - got);
    if (read > 0) {
      got += static_cast<std::size_t>(read);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (read == 0 || (errno != EAGAIN && errno != EINTR) || left.count() <= 0) {
      break;
    }
    pollfd reply{m_replyFd, POLLIN, 0};
    ::poll(&reply, 1, static_cast<int>(left.count()) + 1);
  }
  if (got == sizeof head && head.kind == ReplyKind::Ready && head.size == 0) {
    return true;
  }
  end();
  return false;
}

bool WorkerProcess::handOver(int archiveFd) {
  if (m_end) {
    return false;
  }
  Request request{RequestKind::Archive, 0, 0};
  DescriptorMessage message(request);
  message.attach(archiveFd);
  ssize_t sent = -1;
  do {
    sent = ::sendmsg(m_requestFd, message.header(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof request);
}

bool WorkerProcess::idle() {
  if (m_end || m_pid <= 0) {
    return false;
  }
  int status = 0;
  if (::waitpid(m_pid, &status, WNOHANG) != 0) {
    m_pid = -1;  // reaped, or not this process's child any more
    end();
    return false;
  }
  // A spare writes nothing after Ready before it has its archive; its end of the pipe closes as
  // it dies.
  pollfd reply{m_replyFd, POLLIN, 0};
  return ::poll(&reply, 1, 0) == 0;
}

WorkerEnd WorkerProcess::end() {
  if (m_end) {
    return *m_end;
  }
  WorkerEnd how;
  if (m_pid > 0) {
    // Nothing of its work is needed any more; a worker that has exited already keeps its status.
    // A worker killed inside a read of a slow disc is reaped only once that read returns, so
    // Pagorin gives it a copy in memory, never a file on the disc.
    ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t reaped = -1;
    do {
      reaped = ::waitpid(m_pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    how.outOfMemory = reaped == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == kWorkerOutOfMemoryStatus;
  }
  for (int* fd : {&m_requestFd, &m_replyFd}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
  m_end = how;
  return how;
}
