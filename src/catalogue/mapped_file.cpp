#include "catalogue/mapped_file.h"

#include "platform/regular_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// What the bus-error handler knows of one mapping. Written before the mapping is used and
// cleared before it goes, read by the handler with no lock: atomics only.
struct GuardSlot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<int> fd{-1};
  std::atomic<std::int64_t> mappingOffset{0};  // the file offset where the mapping begins
  std::atomic<std::int64_t> windowStart{0};    // the file offset of byte 0
  std::atomic<std::int64_t> valid{0};          // bytes from byte 0 still in the file
};

constexpr int kGuardSlots = 16;
GuardSlot g_slots[kGuardSlots];
std::uintptr_t g_pageSize = 4096;
struct sigaction g_previous {};
std::once_flag g_installed;

// The window's bytes still in a file of fileSize bytes.
std::int64_t ValidIn(const GuardSlot& slot, std::int64_t fileSize) {
  return std::max<std::int64_t>(0, fileSize - slot.windowStart.load(std::memory_order_relaxed));
}

void Shrink(std::atomic<std::int64_t>& valid, std::int64_t to) {
  std::int64_t now = valid.load(std::memory_order_relaxed);
  while (to < now && !valid.compare_exchange_weak(now, to, std::memory_order_relaxed)) {
  }
}

void PassOn(int signal, siginfo_t* info, void* context) {
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
    return;
  }
  // The fault comes again on return and ends the process as it would have without us.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &standard, nullptr);
}

// A read of a page past the end of a file that was cut while mapped. The pages from the cut on
// become zeros, so that the read and every later one go on; the slot learns the new end.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardSlot& slot : g_slots) {
    if (!slot.used.load(std::memory_order_acquire)) {
      continue;
    }
    const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
    const std::uintptr_t end = slot.end.load(std::memory_order_relaxed);
    if (address < begin || address >= end) {
      continue;
    }
    const int savedErrno = errno;
    std::uintptr_t from = address & ~(g_pageSize - 1);
    struct stat status {};
    if (::fstat(slot.fd.load(std::memory_order_relaxed), &status) == 0) {
      const std::int64_t inMapping =
          std::max<std::int64_t>(0, status.st_size - slot.mappingOffset.load(std::memory_order_relaxed));
      const std::uintptr_t cut = begin + ((static_cast<std::uintptr_t>(inMapping) + g_pageSize - 1) & ~(g_pageSize - 1));
      from = std::min(from, std::max(cut, begin));
      Shrink(slot.valid, ValidIn(slot, status.st_size));
    } else {
      Shrink(slot.valid, static_cast<std::int64_t>(from - begin) + slot.mappingOffset.load(std::memory_order_relaxed) -
                             slot.windowStart.load(std::memory_order_relaxed));
    }
    const bool replaced = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
    errno = savedErrno;
    if (replaced) {
      return;
    }
    break;
  }
  PassOn(signal, info, context);
}

void InstallHandler() {
  g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous);
}

// A free slot is one whose begin is 0; taking it sets begin to 1 until the mapping is known.
int TakeSlot() {
  for (int i = 0; i < kGuardSlots; ++i) {
    std::uintptr_t free = 0;
    if (g_slots[i].begin.compare_exchange_strong(free, 1)) {
      return i;
    }
  }
  return -1;
}

}  // namespace

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const char* path, FileWindow window) {
  close();
  // A FIFO, a device or a folder in the file's place cannot be opened.
  const RegularFileOpen file = OpenRegularFileForReading(path);
  if (file.fd < 0) {
    return false;
  }
  m_fd = file.fd;
  struct stat status {};
  const std::int64_t fileSize = ::fstat(m_fd, &status) == 0 ? std::max<std::int64_t>(status.st_size, 0) : 0;
  window.start = std::clamp<std::int64_t>(window.start, 0, fileSize);
  m_size = fileSize - window.start;
  if (window.length >= 0) {
    m_size = std::min(m_size, window.length);
  }
  if (m_size == 0 || map(window)) {
    return true;
  }
  // Not every file system maps: the bytes are read once instead.
  const bool read = readWhole(path, window);
  ::close(m_fd);
  m_fd = -1;
  if (!read) {
    close();
  }
  return read;
}

bool MappedFile::map(FileWindow window) {
  std::call_once(g_installed, InstallHandler);
  const int slot = TakeSlot();
  if (slot < 0) {
    return false;
  }
  const auto page = static_cast<std::int64_t>(g_pageSize);
  const std::int64_t mappingOffset = window.start / page * page;
  const auto length = static_cast<std::size_t>(window.start - mappingOffset + m_size);
  void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, m_fd, mappingOffset);
  if (mapping == MAP_FAILED) {
    g_slots[slot].begin.store(0);
    return false;
  }
  GuardSlot& guard = g_slots[slot];
  guard.fd.store(m_fd, std::memory_order_relaxed);
  guard.mappingOffset.store(mappingOffset, std::memory_order_relaxed);
  guard.windowStart.store(window.start, std::memory_order_relaxed);
  guard.valid.store(m_size, std::memory_order_relaxed);
  guard.end.store(reinterpret_cast<std::uintptr_t>(mapping) + length, std::memory_order_relaxed);
  guard.begin.store(reinterpret_cast<std::uintptr_t>(mapping), std::memory_order_relaxed);
  guard.used.store(true, std::memory_order_release);
  m_guard = slot;
  m_valid = &guard.valid;
  m_mapping = mapping;
  m_mappingLength = length;
  m_data = static_cast<const char*>(mapping) + (window.start - mappingOffset);
  return true;
}

bool MappedFile::readWhole(const char* path, FileWindow window) {
  BlockFileReader reader;
  if (!reader.open(path, window)) {
    return false;
  }
  m_size = reader.size();
  m_block.reset(new char[static_cast<std::size_t>(std::max<std::int64_t>(m_size, 1))]);
  std::int64_t at = 0;
  while (at < m_size) {
    const std::string_view part = reader.read(at, BlockFileReader::kBlockSize);
    if (part.empty()) {
      break;
    }
    std::memcpy(m_block.get() + at, part.data(), part.size());
    at += static_cast<std::int64_t>(part.size());
  }
  m_size = at;  // only what was read
  m_data = m_block.get();
  return true;
}

void MappedFile::close() {
  if (m_mapping != nullptr) {
    GuardSlot& guard = g_slots[m_guard];
    guard.used.store(false, std::memory_order_release);
    ::munmap(m_mapping, m_mappingLength);
    guard.end.store(0);
    guard.fd.store(-1);
    guard.begin.store(0);
  }
  if (m_fd >= 0) {
    ::close(m_fd);
  }
  m_fd = -1;
  m_mapping = nullptr;
  m_mappingLength = 0;
  m_guard = -1;
  m_valid = nullptr;
  m_block.reset();
  m_data = nullptr;
  m_size = 0;
}

void MappedFile::refresh() const {
  if (m_guard < 0) {
    return;
  }
  struct stat status {};
  if (::fstat(m_fd, &status) == 0) {
    Shrink(g_slots[m_guard].valid, ValidIn(g_slots[m_guard], status.st_size));
  }
}
