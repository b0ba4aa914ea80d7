#include "catalogue/chunked_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

ChunkedArena::ChunkedArena(std::size_t chunkSize) : m_chunkSize(std::max<std::size_t>(chunkSize, 64)) {}

void* ChunkedArena::allocate(std::size_t bytes, std::size_t alignment) {
  auto padding = [&] {
    const auto address = reinterpret_cast<std::uintptr_t>(m_next);
    return static_cast<std::size_t>((alignment - address % alignment) % alignment);
  };
  if (m_next == nullptr || padding() + bytes > m_left) {
    addChunk(bytes + alignment);
  }
  const std::size_t skip = padding();
  std::byte* result = m_next + skip;
  m_next = result + bytes;
  m_left -= skip + bytes;
  return result;
}

char* ChunkedArena::copyText(std::string_view text) {
  char* copy = static_cast<char*>(allocate(text.size() + 1, 1));
  if (!text.empty()) {
    std::memcpy(copy, text.data(), text.size());
  }
  copy[text.size()] = '\0';
  return copy;
}

void ChunkedArena::release() {
  m_chunks.clear();
  m_next = nullptr;
  m_left = 0;
}

void ChunkedArena::addChunk(std::size_t minimumBytes) {
  const std::size_t size = std::max(m_chunkSize, minimumBytes);
  // Default-initialised on purpose: the pages are touched only when they are used.
  m_chunks.emplace_back(new std::byte[size]);
  m_next = m_chunks.back().get();
  m_left = size;
}
