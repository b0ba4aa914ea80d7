#include "view/background_layout.h"

#include "view/parallel_line_layout.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

// The counting runs at a lower priority than the window's thread and the display server, so that
// the page painted first reaches the screen while it goes on. Threads started from here inherit it.
void YieldToTheWindows() {
#if defined(__linux__)
  constexpr int kNiceness = 10;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
#endif
}

}  // namespace

BackgroundLayout::~BackgroundLayout() { cancel(); }

void BackgroundLayout::start(std::shared_ptr<const std::string> owner, std::string_view text,
                             std::shared_ptr<const AdvanceTable> table, std::int64_t wrapWidth,
                             std::function<void()> done) {
  cancel();
  auto job = std::make_unique<Job>();
  job->owner = std::move(owner);
  job->table = std::move(table);
  job->wrapWidth = wrapWidth;
  Job* work = job.get();
  // The worker touches only the job: the text and table it shares, and the layout it makes.
  const auto layOut = [work, text] {
    // One core is left to the window's own thread, which paints meanwhile.
    const bool complete = LayOutInParallel(work->layout, text, *work->table, work->wrapWidth,
                                           std::max(1, LayoutThreadCount() - 1), &work->cancelled);
    work->finished.store(true, std::memory_order_release);
    return complete;
  };
  try {
    work->worker = std::thread([layOut, done = std::move(done)] {
      YieldToTheWindows();
      if (layOut() && done) {
        done();
      }
    });
  } catch (const std::system_error&) {
    layOut();  // no thread to be had: the caller waits for the layout here
  }
  m_job = std::move(job);
}

LineLayout BackgroundLayout::take() {
  if (!m_job) {
    return {};
  }
  if (m_job->worker.joinable()) {
    m_job->worker.join();
  }
  LineLayout layout = std::move(m_job->layout);
  m_job.reset();
  return layout;
}

void BackgroundLayout::cancel() {
  if (!m_job) {
    return;
  }
  m_job->cancelled.store(true, std::memory_order_relaxed);
  if (m_job->worker.joinable()) {
    m_job->worker.join();
  }
  m_job.reset();
}
