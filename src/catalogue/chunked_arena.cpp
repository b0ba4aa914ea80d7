#include "catalogue/chunked_arena.h"

#include <cstdlib>

void ChunkedArena::release() {
  m_chunks.clear();
  m_next = nullptr;
  m_left = 0;
}

void* ChunkedArena::allocateElsewhere(std::size_t bytes, std::size_t alignment) {
  // Chunks start on a chunk boundary, so any smaller alignment holds at their start.
  if (bytes > kChunkSize / 4) {
    // A large block gets a chunk of its own; the current chunk stays in use.
    m_chunks.push_back(newChunk(bytes));
    return m_chunks.back().get();
  }
  m_chunks.push_back(newChunk(kChunkSize));
  m_next = m_chunks.back().get();
  m_left = kChunkSize;
  return allocate(bytes, alignment);
}

ChunkedArena::Chunk ChunkedArena::newChunk(std::size_t bytes) {
  const std::size_t size = (bytes + kChunkSize - 1) / kChunkSize * kChunkSize;
  void* chunk = nullptr;
  if (::posix_memalign(&chunk, kChunkSize, size) != 0) {
    throw std::bad_alloc();
  }
  return Chunk(static_cast<std::byte*>(chunk));
}

void ChunkedArena::FreeChunk::operator()(std::byte* chunk) const { std::free(chunk); }
