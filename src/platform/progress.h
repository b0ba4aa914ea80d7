#pragma once

#include <string_view>

// How the core shows the progress of a long operation: a caption line and a bar that moves by
// deltas and stops at the end of its range. The application shows a dialog in the window that
// started the operation.
class ProgressSeam {
 public:
  virtual ~ProgressSeam() = default;
  virtual void open(std::string_view caption, int low, int high) = 0;  // caption in UTF-8
  virtual void advance(int delta) = 0;
  virtual void close() = 0;
};

// For operations run where nobody watches.
class NoProgress final : public ProgressSeam {
 public:
  void open(std::string_view, int, int) override {}
  void advance(int) override {}
  void close() override {}
};
