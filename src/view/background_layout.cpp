#include "view/background_layout.h"

#include "ui_base/work_pool.h"
#include "view/parallel_line_layout.h"

#include <algorithm>
#include <utility>

void BackgroundLayout::Job::end() {
  const std::lock_guard<std::mutex> hold(lock);
  ended = true;
  endedChanged.notify_all();
}

void BackgroundLayout::Job::waitForEnd() {
  std::unique_lock<std::mutex> hold(lock);
  endedChanged.wait(hold, [this] { return ended; });
}

BackgroundLayout::~BackgroundLayout() {
  cancel();
  for (const std::unique_ptr<Job>& job : m_retired) {
    job->waitForEnd();
  }
}

void BackgroundLayout::forgetEndedRetirees() {
  std::erase_if(m_retired, [](const std::unique_ptr<Job>& job) {
    const std::lock_guard<std::mutex> hold(job->lock);
    return job->ended;
  });
}

void BackgroundLayout::prepare(std::shared_ptr<const void> owner, std::string_view text,
                               std::shared_ptr<const AdvanceTable> table, std::int64_t wrapWidth,
                               std::function<void()> done, std::shared_ptr<const LineFill> fill,
                               std::shared_ptr<const ParagraphWidths> widths) {
  cancel();
  forgetEndedRetirees();
  m_job = std::make_unique<Job>();
  m_job->owner = std::move(owner);
  m_job->text = text;
  m_job->table = std::move(table);
  m_job->fill = std::move(fill);
  m_job->widths = std::move(widths);
  m_job->wrapWidth = wrapWidth;
  m_job->done = std::move(done);
}

void BackgroundLayout::launch() {
  if (!m_job || m_job->launched) {
    return;
  }
  Job* work = m_job.get();
  work->launched = true;
  // The task touches only the job: the text and table it shares, and the layout it makes. The
  // job outlives it: whoever drops the job waits for its end first.
  RunInWorkPool([work] {
    const bool complete = LayOutInParallel(work->layout, work->text, *work->table, work->wrapWidth,
                                           LayoutThreadCount(), &work->cancelled, kMinLayoutPiece, work->fill.get(),
                                           work->widths.get());
    work->finished.store(true, std::memory_order_release);
    if (complete && work->done) {
      work->done();
    }
    work->end();
  });
}

LineLayout BackgroundLayout::take() {
  if (!m_job) {
    return {};
  }
  if (m_job->finished.load(std::memory_order_acquire)) {
    m_job->waitForEnd();  // it has ended but for its last word: no wait to speak of
    LineLayout layout = std::move(m_job->layout);
    m_job.reset();
    return layout;
  }
  // Whoever asks waits for the lines: they are made here, on every core, rather than waited for
  // behind the pool's other work.
  const std::string_view text = m_job->text;
  const std::int64_t wrapWidth = m_job->wrapWidth;
  const std::shared_ptr<const AdvanceTable> table = m_job->table;
  const std::shared_ptr<const void> owner = m_job->owner;
  const std::shared_ptr<const LineFill> fill = m_job->fill;
  const std::shared_ptr<const ParagraphWidths> widths = m_job->widths;
  cancel();
  LineLayout layout;
  LayOutInParallel(layout, text, *table, wrapWidth, LayoutThreadCount(), nullptr, kMinLayoutPiece, fill.get(),
                   widths.get());
  return layout;
}

void BackgroundLayout::cancel() {
  if (!m_job) {
    return;
  }
  m_job->cancelled.store(true, std::memory_order_relaxed);
  // Not waited for here: its threads may be slow to see the cancel on a busy machine, and the
  // window that cancels wants to paint.
  if (m_job->launched) {
    m_retired.push_back(std::move(m_job));
  }
  m_job.reset();
}
