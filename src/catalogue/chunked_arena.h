#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

// Hands out memory from large chunks and frees it all at once. A chunk never moves, so pointers
// into it stay valid until release(); a million small texts cost a few dozen allocations, not a
// million. Only the pages of a chunk that are used cost memory: the records made for a screenful
// of rows take a page or two, not the chunk.
class ChunkedArena {
 public:
  static constexpr std::size_t kChunkSize = std::size_t{2} << 20;

  ChunkedArena() = default;
  ChunkedArena(const ChunkedArena&) = delete;
  ChunkedArena& operator=(const ChunkedArena&) = delete;

  // Uninitialised bytes; alignment must be a power of two no larger than a chunk.
  void* allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t skip = (0 - reinterpret_cast<std::uintptr_t>(m_next)) & (alignment - 1);
    if (skip + bytes > m_left) {
      return allocateElsewhere(bytes, alignment);
    }
    std::byte* result = m_next + skip;
    m_next = result + bytes;
    m_left -= skip + bytes;
    return result;
  }

  // A zero-terminated copy of the text.
  char* copyText(std::string_view text) {
    char* copy = static_cast<char*>(allocate(text.size() + 1, 1));
    if (!text.empty()) {
      std::memcpy(copy, text.data(), text.size());
    }
    copy[text.size()] = '\0';
    return copy;
  }

  // Room for count T side by side, not yet constructed: for arrays that are filled at once, so
  // that their memory is written only once. Only for types that need no destructor, since none
  // is run.
  template <typename T>
  T* allocateArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
  }

  // Frees every chunk; all memory handed out is gone.
  void release();

 private:
  struct FreeChunk {
    void operator()(std::byte* chunk) const;
  };
  using Chunk = std::unique_ptr<std::byte, FreeChunk>;

  void* allocateElsewhere(std::size_t bytes, std::size_t alignment);
  static Chunk newChunk(std::size_t bytes);

  std::vector<Chunk> m_chunks;
  std::byte* m_next = nullptr;
  std::size_t m_left = 0;
};
