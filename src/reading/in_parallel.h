#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// How many pieces to work on at once: one per processor, each of at least minPiece items.
inline std::size_t ParallelPieces(std::size_t items, std::size_t minPiece) {
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min(threads, items / std::max<std::size_t>(minPiece, 1)));
}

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
