#include "worker_ring.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <vector>

#include "worker_protocol.h"

namespace {

// More archives are seldom open at once; the rings of any beyond are given back to the system.
constexpr std::size_t kMostKeptRings = 2;

std::mutex g_mutex;
std::vector<WorkerRing> g_kept;

void Discard(const WorkerRing& ring) {
  if (ring.slots != nullptr) {
    ::munmap(const_cast<unsigned char*>(ring.slots), kRingBytes);
  }
  if (ring.fd >= 0) {
    ::close(ring.fd);
  }
}

}  // namespace

std::optional<WorkerRing> AcquireWorkerRing() {
  {
    const std::lock_guard lock(g_mutex);
    if (!g_kept.empty()) {
      const WorkerRing ring = g_kept.back();
      g_kept.pop_back();
      return ring;
    }
  }
  WorkerRing ring;
  ring.fd = ::memfd_create("pagorin-unrar-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (ring.fd < 0 || ::ftruncate(ring.fd, kRingBytes) != 0 ||
      ::fcntl(ring.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    Discard(ring);
    return std::nullopt;
  }
  // Only the worker writes; the library reads what it names. Populated at once: one call instead
  // of a fault for every page.
  void* slots = ::mmap(nullptr, kRingBytes, PROT_READ, MAP_SHARED | MAP_POPULATE, ring.fd, 0);
  if (slots == MAP_FAILED) {
    Discard(ring);
    return std::nullopt;
  }
  ring.slots = static_cast<unsigned char*>(slots);
  return ring;
}

void ReleaseWorkerRing(const WorkerRing& ring) {
  // The next worker must not find this book's text. Written over through the descriptor, the
  // pages stay, and stay mapped on both sides: a hole punched instead would cost the next worker
  // and the library a fault for every page again.
  static const unsigned char kZeros[kRingSlotBytes] = {};
  std::array<iovec, kRingSlots> slots{};
  for (iovec& slot : slots) {
    slot = iovec{const_cast<unsigned char*>(kZeros), sizeof kZeros};
  }
  if (::pwritev(ring.fd, slots.data(), static_cast<int>(slots.size()), 0) != static_cast<ssize_t>(kRingBytes)) {
    Discard(ring);
    return;
  }
  {
    const std::lock_guard lock(g_mutex);
    if (g_kept.size() < kMostKeptRings) {
      g_kept.push_back(ring);
      return;
    }
  }
  Discard(ring);
}
