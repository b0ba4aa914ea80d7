#pragma once

#include <cstddef>
#include <thread>
#include <vector>

// Runs work(0) .. work(count - 1), each on a thread of its own but the first.
template <typename Work>
void InParallel(std::size_t count, Work work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t k = 1; k < count; ++k) {
    threads.emplace_back(work, k);
  }
  work(0);
  for (std::thread& thread : threads) {
    thread.join();
  }
}
