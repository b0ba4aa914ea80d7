/*
 * Keeps a process-wide list of timed holds that makes background threads pause while one stands.
 * take() adds an entry with its end time, and the Hold it returns removes that entry when released
 * or destroyed, waking the threads asleep in yield(). The mutex guards the list, while held() and
 * yield() look at an atomic copy of its length first and skip the lock when it is zero.
 */
#include "platform/reader_first.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::uint64_t, Clock::time_point>> holds;  // id, when it runs out
  std::uint64_t lastId = 0;
  std::size_t waiting = 0;
  // Checked without the lock on every step of the background work: most steps find no hold.
  std::atomic<std::size_t> count{0};

  // The latest end of a standing hold, or nothing; drops the holds run out. Under the lock.
  std::optional<Clock::time_point> standingUntil(Clock::time_point now) {
    // A hold ending exactly now counts as over, so a time returned from here is later than `now`.
    std::erase_if(holds, [&](const auto& hold) { return hold.second <= now; });
    count.store(holds.size(), std::memory_order_relaxed);
    if (holds.empty()) {
      return std::nullopt;
    }
    return std::max_element(holds.begin(), holds.end(), [](const auto& a, const auto& b) {
             return a.second < b.second;
           })->second;
  }
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

// An id whose hold has already run out and been dropped matches nothing, so a late release is
// harmless.
void Release(std::uint64_t id) {
  Gate& gate = TheGate();
  {
    std::lock_guard lock(gate.mutex);
    std::erase_if(gate.holds, [&](const auto& hold) { return hold.first == id; });
    gate.count.store(gate.holds.size(), std::memory_order_relaxed);
  }
  gate.changed.notify_all();
}

}  // namespace

ReaderFirst::Hold::Hold(Hold&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

ReaderFirst::Hold& ReaderFirst::Hold::operator=(Hold&& other) noexcept {
  // Without this check, moving a Hold onto itself would release it.
  if (this != &other) {
    release();
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

ReaderFirst::Hold::~Hold() { release(); }

void ReaderFirst::Hold::release() {
  if (m_id != 0) {
    // The id is zeroed as it is handed over, so a second release() or the destructor does nothing.
    Release(std::exchange(m_id, 0));
  }
}

ReaderFirst::Hold ReaderFirst::take(std::chrono::milliseconds longest) {
  Gate& gate = TheGate();
  std::lock_guard lock(gate.mutex);
  // Counting starts at 1, which leaves 0 to mean an empty Hold.
  const std::uint64_t id = ++gate.lastId;
  gate.holds.emplace_back(id, Clock::now() + longest);
  gate.count.store(gate.holds.size(), std::memory_order_relaxed);
  return Hold(id);
}

bool ReaderFirst::held() {
  Gate& gate = TheGate();
  if (gate.count.load(std::memory_order_relaxed) == 0) {
    return false;
  }
  std::lock_guard lock(gate.mutex);
  return gate.standingUntil(Clock::now()).has_value();
}

bool ReaderFirst::yield(const std::function<bool()>& giveUp) {
  Gate& gate = TheGate();
  if (gate.count.load(std::memory_order_relaxed) == 0) {
    return false;
  }
  constexpr std::chrono::milliseconds kAskEvery{5};
  std::unique_lock lock(gate.mutex);
  bool waited = false;
  ++gate.waiting;
  for (;;) {
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> until = gate.standingUntil(now);
    if (!until) {
      break;
    }
    if (giveUp) {
      // giveUp runs unlocked, so it may itself call held() or release a hold without deadlock.
      lock.unlock();
      const bool stop = giveUp();
      lock.lock();
      if (stop) {
        break;
      }
    }
    waited = true;
    // With 2000 ms left this sleeps at most 5 ms before asking again; with 2 ms left, only those
    // 2.
    gate.changed.wait_until(lock, std::min(*until, now + kAskEvery));
  }
  --gate.waiting;
  return waited;
}

std::size_t ReaderFirst::waiting() {
  Gate& gate = TheGate();
  std::lock_guard lock(gate.mutex);
  return gate.waiting;
}
