// The worker's allocation functions: glibc's own, except that a failed allocation ends the worker
// at once with the status that tells libunrar.so the address-space limit was reached. Under that
// limit nothing else makes them fail, and no reader then goes on with a null pointer or calls
// exit() with a message of its own. Linked into worker executables only.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "worker_protocol.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

[[noreturn]] void OutOfMemory() { ::_exit(kWorkerOutOfMemoryStatus); }

void* Checked(void* block) {
  if (block == nullptr) {
    OutOfMemory();
  }
  return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Checked(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return Checked(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) {
  void* moved = __libc_realloc(block, size);
  // Shrinking to nothing frees the block and may give nothing.
  return block != nullptr && size == 0 ? moved : Checked(moved);
}

void* memalign(std::size_t alignment, std::size_t size) { return Checked(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  *block = memalign(alignment, size);
  return 0;
}

}  // extern "C"
