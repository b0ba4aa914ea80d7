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
// the window stays quick while it goes on. Threads started from here inherit it.
void YieldToTheWindows() {
#if defined(__linux__)
  constexpr int kNiceness = 10;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
#endif
}

}  // namespace

BackgroundLayout::~BackgroundLayout() {
  cancel();
  for (const std::unique_ptr<Job>& job : m_retired) {
    job->worker.join();
  }
}

void BackgroundLayout::joinEndedRetirees() {
  std::erase_if(m_retired, [](const std::unique_ptr<Job>& job) {
    if (!job->finished.load(std::memory_order_acquire)) {
      return false;
    }
    job->worker.join();  // it has ended: no wait
    return true;
  });
}

void BackgroundLayout::prepare(std::shared_ptr<const std::string> owner, std::string_view text,
                               std::shared_ptr<const AdvanceTable> table, std::int64_t wrapWidth,
                               std::function<void()> done) {
  cancel();
  joinEndedRetirees();
  m_job = std::make_unique<Job>();
  m_job->owner = std::move(owner);
  m_job->text = text;
  m_job->table = std::move(table);
  m_job->wrapWidth = wrapWidth;
  m_job->done = std::move(done);
}

void BackgroundLayout::launch() {
  if (!m_job || m_job->worker.joinable() || m_job->finished.load(std::memory_order_acquire)) {
    return;
  }
  Job* work = m_job.get();
  try {
    // The worker touches only the job: the text and table it shares, and the layout it makes.
    work->worker = std::thread([work] {
      YieldToTheWindows();
      // Every core: at their lower priority the threads leave the window's thread its share.
      const bool complete = LayOutInParallel(work->layout, work->text, *work->table, work->wrapWidth,
                                             LayoutThreadCount(), &work->cancelled);
      work->finished.store(true, std::memory_order_release);
      if (complete && work->done) {
        work->done();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: take() does the work.
  }
}

LineLayout BackgroundLayout::take() {
  if (!m_job) {
    return {};
  }
  if (m_job->finished.load(std::memory_order_acquire)) {
    m_job->worker.join();  // it has ended: no wait
    LineLayout layout = std::move(m_job->layout);
    m_job.reset();
    return layout;
  }
  // Whoever asks waits for the lines: they are made here, on every core at this thread's own
  // priority, rather than waited for at the workers' lower one.
  const std::string_view text = m_job->text;
  const std::int64_t wrapWidth = m_job->wrapWidth;
  const std::shared_ptr<const AdvanceTable> table = m_job->table;
  const std::shared_ptr<const std::string> owner = m_job->owner;
  cancel();
  LineLayout layout;
  LayOutInParallel(layout, text, *table, wrapWidth, LayoutThreadCount());
  return layout;
}

void BackgroundLayout::cancel() {
  if (!m_job) {
    return;
  }
  m_job->cancelled.store(true, std::memory_order_relaxed);
  // Not waited for here: its threads may be slow to see the cancel on a busy machine, and the
  // window that cancels wants to paint.
  if (m_job->worker.joinable()) {
    m_retired.push_back(std::move(m_job));
  }
  m_job.reset();
}
