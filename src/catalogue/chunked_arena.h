#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

// Hands out memory from large chunks and frees it all at once. A chunk never moves, so pointers
// into it stay valid until release(); a million small texts cost a hundred allocations, not a
// million.
class ChunkedArena {
 public:
  static constexpr std::size_t kDefaultChunkSize = std::size_t{1} << 20;

  explicit ChunkedArena(std::size_t chunkSize = kDefaultChunkSize);
  ChunkedArena(const ChunkedArena&) = delete;
  ChunkedArena& operator=(const ChunkedArena&) = delete;

  // Uninitialised bytes; alignment must be a power of two.
  void* allocate(std::size_t bytes, std::size_t alignment);

  // A zero-terminated copy of the text.
  char* copyText(std::string_view text);

  // A value-initialised T; only for types that need no destructor, since none is run.
  template <typename T>
  T* create() {
    static_assert(std::is_trivially_destructible_v<T>);
    return ::new (allocate(sizeof(T), alignof(T))) T();
  }

  // Frees every chunk; all memory handed out is gone.
  void release();

  std::size_t chunkCount() const { return m_chunks.size(); }

 private:
  void addChunk(std::size_t minimumBytes);

  std::size_t m_chunkSize;
  std::vector<std::unique_ptr<std::byte[]>> m_chunks;
  std::byte* m_next = nullptr;
  std::size_t m_left = 0;
};
