#pragma once

#include "platform/sealed_copy.h"

#include <chrono>
#include <memory>

// A disc that does not answer: the first read of every source it wraps waits until the test lets
// go, or until a longest wait has passed, so that a test that goes wrong still ends. Letting go
// happens at the latest when the disc goes, so no reading thread is left waiting.
class HeldDisc {
 public:
  explicit HeldDisc(std::chrono::milliseconds longest = std::chrono::seconds(60));
  ~HeldDisc();
  HeldDisc(const HeldDisc&) = delete;
  HeldDisc& operator=(const HeldDisc&) = delete;

  std::shared_ptr<CopySource> wrap(std::shared_ptr<CopySource> source) const;
  void release();
  // A first read has begun and waits.
  bool holding() const;
  // Reads that have returned, the held one included.
  int readsDone() const;

  struct State;  // shared with the sources, which may outlive the disc

 private:
  std::shared_ptr<State> m_state;
};
