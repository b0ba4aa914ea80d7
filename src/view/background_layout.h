#pragma once

#include "view/line_layout.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

// The lines of a whole text, laid out on other threads while the window goes on. The text and the
// advance table are shared and never change while the work runs; the layout is handed over only
// through take(), on the thread that started it, after the work has ended.
class BackgroundLayout {
 public:
  BackgroundLayout() = default;
  BackgroundLayout(const BackgroundLayout&) = delete;
  BackgroundLayout& operator=(const BackgroundLayout&) = delete;
  // Cancels any work and waits for it.
  ~BackgroundLayout();

  // Cancels any work and starts laying out text (a part of *owner) with the table at the width.
  // done runs on the worker thread once the whole layout is there (not after a cancel).
  void start(std::shared_ptr<const std::string> owner, std::string_view text,
             std::shared_ptr<const AdvanceTable> table, std::int64_t wrapWidth, std::function<void()> done);
  // Work started and not yet taken.
  bool pending() const { return m_job != nullptr; }
  // The work has ended, so take() will not wait.
  bool finished() const { return m_job != nullptr && m_job->finished.load(std::memory_order_acquire); }
  std::int64_t wrapWidth() const { return m_job ? m_job->wrapWidth : 0; }
  // Waits for the work and gives its layout, which refers to the table given to start(); nothing
  // is pending after it.
  LineLayout take();
  // Stops the work, waits for it to end and drops what it made.
  void cancel();

 private:
  struct Job {
    std::shared_ptr<const std::string> owner;
    std::shared_ptr<const AdvanceTable> table;
    std::int64_t wrapWidth = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    LineLayout layout;
    std::thread worker;
  };
  std::unique_ptr<Job> m_job;
};
