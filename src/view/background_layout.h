#pragma once

#include "view/line_layout.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The lines of a whole text, laid out on the work pool's threads while the window goes on. The text and the
// advance table are shared and never change while the work runs; the layout is handed over only
// through take(), on the thread that prepared it, after the work has ended.
class BackgroundLayout {
 public:
  BackgroundLayout() = default;
  BackgroundLayout(const BackgroundLayout&) = delete;
  BackgroundLayout& operator=(const BackgroundLayout&) = delete;
  // Cancels any work and waits for every task it started.
  ~BackgroundLayout();

  // Cancels any work and prepares the layout of text (a part of *owner) with the table at the
  // width; nothing runs until launch(), or until take() does the work itself. done runs on a
  // worker thread once the whole layout is there (not after a cancel). The fill, if any, is the
  // layout's, shared as the table is; so are the paragraphs' widths, if they are known.
  void prepare(std::shared_ptr<const void> owner, std::string_view text,
               std::shared_ptr<const AdvanceTable> table, std::int64_t wrapWidth, std::function<void()> done,
               std::shared_ptr<const LineFill> fill = nullptr, std::shared_ptr<const ParagraphWidths> widths = nullptr);
  // Starts the prepared work in the work pool; nothing when it runs already or none is prepared.
  void launch();
  // Work prepared and not yet taken.
  bool pending() const { return m_job != nullptr; }
  // Prepared work that runs already (or has run).
  bool launched() const { return m_job != nullptr && m_job->launched; }
  // The work has run to its end, so take() will not wait.
  bool finished() const { return m_job != nullptr && m_job->finished.load(std::memory_order_acquire); }
  // Gives the layout, which refers to the table given to prepare(): the one made already, or else
  // one made here and now on every core (dropping the work still under way); nothing is pending
  // after it.
  LineLayout take();
  // Stops the work and drops what it made. Tasks still running end on their own soon after;
  // they are forgotten by the next prepare() that finds them done, and waited for at the latest
  // by the destructor, so nothing that they report to outlives this object.
  void cancel();

 private:
  struct Job {
    std::shared_ptr<const void> owner;
    std::shared_ptr<const AdvanceTable> table;
    std::shared_ptr<const LineFill> fill;
    std::shared_ptr<const ParagraphWidths> widths;
    std::string_view text;
    std::int64_t wrapWidth = 0;
    std::function<void()> done;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    LineLayout layout;
    bool launched = false;  // the window's thread's own
    // Set by the task as its very last step, after done.
    std::mutex lock;
    std::condition_variable endedChanged;
    bool ended = false;

    void end();
    void waitForEnd();
  };
  // Drops the retired jobs whose tasks have ended.
  void forgetEndedRetirees();

  std::unique_ptr<Job> m_job;
  std::vector<std::unique_ptr<Job>> m_retired;
};
