#include "worker_spare.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Far beyond the few milliseconds a worker takes to start and confine itself on a busy machine.
constexpr std::chrono::milliseconds kMostStartTime{10000};

// A small book is done with in a fraction of a millisecond, before its spare's successor starts;
// a larger one overlaps that start with its own decoding, so that a book asked for right after
// it finds a spare ready.
constexpr std::chrono::milliseconds kLongestDeferral{1};

// A book opened while the indexer unpacks would otherwise wait for the start of the indexer's
// replacement: a few milliseconds on a busy machine, against a fraction of one for the book.
constexpr std::size_t kSpares = 2;

}  // namespace

struct SpareWorker::State {
  std::string executable;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<WorkerProcess> spares;  // the oldest is handed out first
  bool wanted = false;  // a spare is asked for and on its way
  // The next is to start when the archive that took the last is done with, or at this time.
  std::optional<std::chrono::steady_clock::time_point> due;
  bool stopping = false;
  std::vector<WorkerProcess> retired;  // killed, to be reaped
  std::thread starter;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      const auto news = [this] { return wanted || stopping || !retired.empty(); };
      if (due) {
        changed.wait_until(lock, *due, news);
        if (due && std::chrono::steady_clock::now() >= *due) {
          nextDue();
        }
      } else {
        changed.wait(lock, news);
      }
      if (stopping) {
        return;
      }
      if (!wanted) {
        // Reaped, and their rings cleared, as they are destroyed.
        std::vector<WorkerProcess> done;
        done.swap(retired);
        lock.unlock();
        done.clear();
        lock.lock();
        continue;
      }
      lock.unlock();
      std::optional<WorkerProcess> started = WorkerProcess::start(executable, -1);
      if (started && !started->awaitReady(kMostStartTime)) {
        started.reset();
      }
      lock.lock();
      if (started) {
        spares.push_back(std::move(*started));
      }
      wanted = false;
      if (started && spares.size() < kSpares && !due) {
        wanted = true;  // the second at the start; later ones as archives are done with
      }
      changed.notify_all();
    }
  }

  // With the lock held: until the spare on its way is there, unless one waits already.
  void awaitStarted(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return !spares.empty() || !wanted || stopping; });
  }

  // With the lock held: one is asked for, unless enough wait or one is on its way.
  void askForOne() {
    if (spares.size() < kSpares && !wanted) {
      wanted = true;
      changed.notify_all();
    }
  }

  // With the lock held: the archive that took the last spare is done with, or has taken long
  // enough that the next one's start costs it little.
  void nextDue() {
    if (due) {
      due.reset();
      askForOne();
    }
  }
};

SpareWorker::SpareWorker(std::string executable) : m_state(new State), m_owner(::getpid()) {
  m_state->executable = std::move(executable);
  m_state->wanted = true;  // the first at once
  m_state->starter = std::thread([state = m_state] { state->run(); });
}

SpareWorker::~SpareWorker() {
  if (::getpid() != m_owner) {
    return;  // a forked copy: neither the thread nor the spare is this process's
  }
  {
    const std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
  }
  m_state->changed.notify_all();
  m_state->starter.join();
  delete m_state;  // the waiting spares are killed and reaped with it
}

std::optional<WorkerProcess> SpareWorker::take() {
  std::optional<WorkerProcess> spare;
  {
    std::unique_lock lock(m_state->mutex);
    if (m_state->spares.empty()) {
      m_state->askForOne();
    }
    // One on its way is further on than a worker that the caller would start now.
    m_state->awaitStarted(lock);
    if (!m_state->spares.empty()) {
      spare.emplace(std::move(m_state->spares.front()));
      m_state->spares.pop_front();
    }
    m_state->due = std::chrono::steady_clock::now() + kLongestDeferral;
  }
  m_state->changed.notify_all();
  if (spare && !spare->idle()) {
    spare.reset();  // died while it waited: the caller starts a worker of its own
  }
  return spare;
}

void SpareWorker::retire(WorkerProcess worker) {
  // Killed and reaped on this object's thread: the worker, done with its archive, waits idle for
  // a request that never comes, and the signal cost the closing caller a twentieth of a small book.
  {
    const std::lock_guard lock(m_state->mutex);
    m_state->retired.push_back(std::move(worker));
    m_state->nextDue();
  }
  m_state->changed.notify_all();
}

void SpareWorker::done() {
  const std::lock_guard lock(m_state->mutex);
  m_state->nextDue();
}

pid_t SpareWorker::waitingPid() {
  std::unique_lock lock(m_state->mutex);
  m_state->askForOne();
  m_state->awaitStarted(lock);
  return !m_state->spares.empty() ? m_state->spares.front().pid() : -1;
}
