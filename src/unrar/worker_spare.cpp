#include "worker_spare.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond the few milliseconds a worker takes to start and confine itself on a busy machine.
constexpr std::chrono::milliseconds kMostStartTime{10000};

// A small book is done with in a fraction of a millisecond, before its spare's successor starts;
// a larger one overlaps that start with its own decoding, so that a book asked for right after
// it finds a spare ready.
constexpr std::chrono::milliseconds kLongestDeferral{1};

// A book opened while the indexer unpacks would otherwise wait for the start of the indexer's
// replacement: a few milliseconds on a busy machine, against a fraction of one for the book.
constexpr std::size_t kSpares = 2;

// The search window's threads. Each waiting spare holds the memory it prepared for its reader.
constexpr std::size_t kMostSpares = 8;

}  // namespace

struct SpareWorker::State {
  struct Starting {
    WorkerProcess worker;
    Clock::time_point deadline;
  };

  std::string executable;
  std::chrono::milliseconds burstKeep{0};
  std::mutex mutex;
  std::condition_variable changed;  // for the callers that wait for a spare
  int wake = -1;  // an eventfd that the thread polls beside the replies of the spares it starts
  std::deque<WorkerProcess> spares;  // the oldest is handed out first
  // Started, not yet confined; only the thread changes it, so it may poll them without the lock.
  std::vector<Starting> starting;
  std::size_t takers = 0;  // callers that wait for a spare on its way
  std::size_t open = 0;    // archives taken and not yet done with
  std::size_t wanted = kSpares;  // to keep waiting now
  Clock::time_point burstEnd;
  // Replacements beyond what callers wait for start when the archive that took the last is done
  // with, or at this time.
  std::optional<Clock::time_point> due;
  bool asked = false;   // a spare is asked for now, deferral or not
  bool failed = false;  // the last start failed: none is tried again until asked
  bool stopping = false;
  std::vector<WorkerProcess> retired;  // killed, to be reaped
  std::thread starter;

  ~State() {
    if (wake >= 0) {
      ::close(wake);
    }
  }

  // With or without the lock.
  void wakeThread() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  }

  // With the lock held: how many to start now.
  std::size_t toStart() const {
    if (failed) {
      return 0;
    }
    const std::size_t have = spares.size() + starting.size();
    std::size_t want = due ? 0 : wanted;
    if (asked && have == 0) {
      want = std::max<std::size_t>(want, 1);
    }
    return want > have ? want - have : 0;
  }

  // With the lock held: a burst of `archives` open at once keeps as many waiting for a while.
  void burst(std::size_t archives) {
    if (archives > kSpares) {
      wanted = std::max(wanted, std::min(archives, kMostSpares));
      burstEnd = Clock::now() + burstKeep;
    }
  }

  // With the lock held: the archive that took the last spare is done with, or has taken long
  // enough that the next one's start costs it little.
  void nextDue() {
    if (due) {
      due.reset();
      wakeThread();
    }
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      const Clock::time_point now = Clock::now();
      if (due && now >= *due) {
        due.reset();
      }
      if (wanted > kSpares && now >= burstEnd) {
        wanted = kSpares;
      }
      std::vector<WorkerProcess> ending;
      ending.swap(retired);
      while (spares.size() > wanted) {
        ending.push_back(std::move(spares.back()));
        spares.pop_back();
      }
      const std::size_t count = toStart();
      // Asked for after this count was made: answered by the next one, not taken as answered here.
      const bool answering = asked;
      if (!ending.empty() || count > 0) {
        lock.unlock();
        ending.clear();  // reaped, and their rings cleared, as they are destroyed
        // Several at once: each start's own work runs in its child, beside the others'.
        std::vector<Starting> started;
        bool startFailed = false;
        for (std::size_t i = 0; i < count && !startFailed; ++i) {
          std::optional<WorkerProcess> worker = WorkerProcess::start(executable, -1);
          if (worker) {
            started.push_back(Starting{std::move(*worker), Clock::now() + kMostStartTime});
          } else {
            startFailed = true;
          }
        }
        lock.lock();
        for (Starting& one : started) {
          starting.push_back(std::move(one));
        }
        asked = asked && !answering;
        failed = failed || startFailed;
        changed.notify_all();
        continue;
      }
      awaitNews(lock);
    }
  }

  // With the lock held: until something changes or a spare on its way says it is ready.
  void awaitNews(std::unique_lock<std::mutex>& lock) {
    std::optional<Clock::time_point> until = due;
    if (wanted > kSpares) {
      until = until ? std::min(*until, burstEnd) : burstEnd;
    }
    std::vector<pollfd> watched{{wake, POLLIN, 0}};
    for (const Starting& one : starting) {
      watched.push_back({one.worker.replyFd(), POLLIN, 0});
      until = until ? std::min(*until, one.deadline) : one.deadline;
    }
    lock.unlock();
    int timeout = -1;
    if (until) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
      timeout = static_cast<int>(std::max<std::int64_t>(0, left) + 1);
    }
    ::poll(watched.data(), watched.size(), timeout);
    std::uint64_t wakes = 0;
    if ((watched[0].revents & POLLIN) != 0) {
      [[maybe_unused]] const ssize_t read = ::read(wake, &wakes, sizeof wakes);
    }
    // Ready, or failed: either way said at once; one past its time is given up.
    const Clock::time_point now = Clock::now();
    std::vector<Starting> ready;
    std::vector<Starting> given;
    std::vector<Starting> still;
    for (std::size_t i = 0; i < starting.size(); ++i) {
      const bool answered = (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
      if (answered && starting[i].worker.awaitReady(std::chrono::milliseconds(0))) {
        ready.push_back(std::move(starting[i]));
      } else if (answered || now >= starting[i].deadline) {
        given.push_back(std::move(starting[i]));
      } else {
        still.push_back(std::move(starting[i]));
      }
    }
    for (Starting& one : given) {
      one.worker.end();
    }
    lock.lock();
    starting = std::move(still);
    for (Starting& one : ready) {
      spares.push_back(std::move(one.worker));
    }
    if (!given.empty()) {
      failed = true;  // a worker that cannot start would be started again and again
    }
    if (!ready.empty() || !given.empty()) {
      changed.notify_all();
    }
    // Ended without the lock: their destruction reaps them.
    lock.unlock();
    given.clear();
    lock.lock();
  }

  // With the lock held: until a spare waits, or none is on its way.
  void awaitStarted(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return !spares.empty() || (starting.empty() && !asked) || stopping; });
  }
};

SpareWorker::SpareWorker(std::string executable, std::chrono::milliseconds burstKeep)
    : m_state(new State), m_owner(::getpid()) {
  m_state->executable = std::move(executable);
  m_state->burstKeep = burstKeep;
  m_state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_state->asked = true;  // the first at once, and the second after it
  m_state->starter = std::thread([state = m_state] { state->run(); });
}

SpareWorker::~SpareWorker() {
  if (::getpid() != m_owner) {
    return;  // a forked copy: neither the thread nor the spares are this process's
  }
  {
    const std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
  }
  m_state->wakeThread();
  m_state->changed.notify_all();
  m_state->starter.join();
  delete m_state;  // the waiting and starting spares are killed and reaped with it
}

std::optional<WorkerProcess> SpareWorker::take() {
  std::optional<WorkerProcess> spare;
  {
    std::unique_lock lock(m_state->mutex);
    State& state = *m_state;
    ++state.open;
    state.burst(state.open);
    state.failed = false;
    // One on its way is further on than a worker that the caller would start now, unless as
    // many callers wait for those on their way already: then the caller's own starts beside them.
    if (state.spares.empty() && state.starting.size() > state.takers) {
      ++state.takers;
      state.awaitStarted(lock);
      --state.takers;
    }
    if (!state.spares.empty()) {
      spare.emplace(std::move(state.spares.front()));
      state.spares.pop_front();
    }
    state.due = Clock::now() + kLongestDeferral;
    state.wakeThread();
  }
  if (spare && !spare->idle()) {
    spare.reset();  // died while it waited: the caller starts a worker of its own
  }
  return spare;
}

pid_t SpareWorker::waitingPid() {
  std::unique_lock lock(m_state->mutex);
  State& state = *m_state;
  state.failed = false;
  if (state.spares.empty() && state.starting.empty()) {
    state.asked = true;
    state.wakeThread();
  }
  state.awaitStarted(lock);
  return !state.spares.empty() ? state.spares.front().pid() : -1;
}

void SpareWorker::expect(std::size_t archives) {
  const std::lock_guard lock(m_state->mutex);
  m_state->failed = false;
  m_state->burst(archives);
  m_state->wakeThread();
}

std::size_t SpareWorker::waitingCount() {
  const std::lock_guard lock(m_state->mutex);
  return m_state->spares.size();
}

void SpareWorker::retire(WorkerProcess worker) {
  // Killed and reaped on this object's thread: the worker, done with its archive, waits idle for
  // a request that never comes, and the signal cost the closing caller a twentieth of a small book.
  const std::lock_guard lock(m_state->mutex);
  m_state->retired.push_back(std::move(worker));
  m_state->open -= m_state->open > 0 ? 1 : 0;
  m_state->nextDue();
  m_state->wakeThread();  // to reap it
}

void SpareWorker::done() {
  const std::lock_guard lock(m_state->mutex);
  m_state->open -= m_state->open > 0 ? 1 : 0;
  m_state->nextDue();
}
