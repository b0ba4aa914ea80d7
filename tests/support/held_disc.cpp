/*
 * Delays the first read of each wrapped source until release() is called or the longest wait
 * passes; later reads go straight to the real source. The disc and its sources share one State,
 * whose mutex guards the flags and the count, and shared ownership keeps it alive for a source
 * that outlives the disc.
 */
#include "support/held_disc.h"

#include <condition_variable>
#include <mutex>

struct HeldDisc::State {
  std::chrono::milliseconds longest{};
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  bool holding = false;
  int readsDone = 0;

  void hold() {
    std::unique_lock lock(mutex);
    // Set under the lock that wait_for gives up, so a test that sees holding() true knows the
    // reader is already waiting.
    holding = true;
    // The predicate ignores spurious wakeups and lets a read through at once when release() came
    // first.
    changed.wait_for(lock, longest, [this] { return released; });
    holding = false;
  }
  void readDone() {
    const std::lock_guard lock(mutex);
    ++readsDone;
  }
};

namespace {

class HeldSource final : public CopySource {
 public:
  HeldSource(std::shared_ptr<CopySource> source, std::shared_ptr<HeldDisc::State> state)
      : m_source(std::move(source)), m_state(std::move(state)) {}
  bool open(std::uint64_t& size, std::string& error) override { return m_source->open(size, error); }
  bool read(std::uint64_t offset, std::size_t length, char* into, std::string& error) override {
    if (m_first) {
      m_first = false;
      m_state->hold();
    }
    const bool read = m_source->read(offset, length, into, error);
    // Counted whether the read succeeded or failed.
    m_state->readDone();
    return read;
  }

 private:
  std::shared_ptr<CopySource> m_source;
  std::shared_ptr<HeldDisc::State> m_state;
  bool m_first = true;
};

}  // namespace

HeldDisc::HeldDisc(std::chrono::milliseconds longest) : m_state(std::make_shared<State>()) { m_state->longest = longest; }

HeldDisc::~HeldDisc() { release(); }

std::shared_ptr<CopySource> HeldDisc::wrap(std::shared_ptr<CopySource> source) const {
  return std::make_shared<HeldSource>(std::move(source), m_state);
}

void HeldDisc::release() {
  const std::lock_guard lock(m_state->mutex);
  m_state->released = true;
  m_state->changed.notify_all();
}

bool HeldDisc::holding() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->holding;
}

int HeldDisc::readsDone() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->readsDone;
}
