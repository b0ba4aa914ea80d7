#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// The processors to run on, one at the least.
inline std::size_t Processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// Up to most pieces, each of at least minPiece items, and one at the least.
inline std::size_t PiecesOf(std::size_t items, std::size_t minPiece, std::size_t most) {
  return std::max<std::size_t>(1, std::min(most, items / std::max<std::size_t>(minPiece, 1)));
}

// How many pieces to work on at once: one per processor, each of at least minPiece items.
inline std::size_t ParallelPieces(std::size_t items, std::size_t minPiece) {
  return PiecesOf(items, minPiece, Processors());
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

// How many pieces to cut work into for threads that share them: several per processor, so that a
// thread that the machine's other work slows holds up little; each of at least minPiece items.
inline std::size_t SharedPieces(std::size_t items, std::size_t minPiece) {
  constexpr std::size_t kPerThread = 4;
  return PiecesOf(items, minPiece, Processors() * kPerThread);
}

// Runs work(0) .. work(count - 1) on a thread per processor at most (the caller's among them),
// each thread taking the next piece that none has taken.
template <typename Work>
void InParallelShared(std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  const std::size_t threads = std::min(count, Processors());
  InParallel(threads, [&](std::size_t) {
    for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
      work(k);
    }
  });
}
