#include "worker/worker_startup.h"

#include <iconv.h>
#include <malloc.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "worker/worker_confinement.h"
#include "worker_protocol.h"

namespace {

// The checks and preparations of both kinds of start; a spare has no archive yet.
bool Prepare(const char* parentPid, bool spare, std::uint64_t& archiveBytes) {
  // The library kills its worker when it is done with it; should the library's process die
  // first, the worker follows. The parent may already have gone before this was set.
  if (parentPid == nullptr || ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 ||
      ::getppid() != static_cast<pid_t>(std::strtol(parentPid, nullptr, 10))) {
    return false;
  }
  struct stat archive {};
  struct stat other {};
  if ((!spare && (::fstat(kWorkerArchiveFd, &archive) != 0 || !S_ISREG(archive.st_mode))) ||
      (spare && ::fstat(kWorkerArchiveFd, &archive) == 0) ||
      ::fstat(kWorkerRequestFd, &other) != 0 || !S_ISSOCK(other.st_mode) ||
      ::fstat(kWorkerReplyFd, &other) != 0 || !S_ISFIFO(other.st_mode) ||
      ::fstat(kWorkerRingFd, &other) != 0 || other.st_size != static_cast<off_t>(kRingBytes)) {
    return false;
  }
  archiveBytes = spare ? kMostSpareArchiveBytes : static_cast<std::uint64_t>(archive.st_size);
  // What the C library reads from files on first use, read now while files may still be opened:
  // the time zone for the files' times, and the table of character conversions that libarchive
  // looks up for RAR 5 names. Without TZ every mktime() looks at /etc/localtime again; naming the
  // same file keeps the zone and lets it be read once.
  ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
  const iconv_t conversion = ::iconv_open("UTF-8", ::nl_langinfo(CODESET));
  if (conversion != reinterpret_cast<iconv_t>(-1)) {
    ::iconv_close(conversion);
  }
  return true;
}

// A spare touches, while nobody waits for it, the memory that a reader's window and tables will
// take, and keeps it: in a fresh process each of its pages would cost a fault, and the zeroing of
// a page, while the book is decoded. Blocks come from the heap, which is never given back.
void PrepareHeap() {
  constexpr std::size_t kReadyHeapBytes = std::size_t{8} << 20;
  constexpr int kNeverBack = 1 << 30;
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMostSpareArchiveBytes));
  ::mallopt(M_TRIM_THRESHOLD, kNeverBack);
  void* block = std::malloc(kReadyHeapBytes);
  if (block != nullptr) {
    std::memset(block, 0, kReadyHeapBytes);
    std::free(block);
  }
}

}  // namespace

bool StartWorker(int argc, char** argv, std::uint64_t& archiveBytes, unsigned char*& ring) {
  const bool spare = argc == 3 && std::strcmp(argv[2], kWorkerSpareArgument) == 0;
  if ((argc != 2 && !spare) || !Prepare(argv[1], spare, archiveBytes)) {
    return false;
  }
  if (spare) {
    PrepareHeap();
  }
  const WorkerLimits limits = DecodingLimits();
  if (!ConfineWorker(limits, archiveBytes, spare)) {
    return false;
  }
  // Populated at once: one call instead of a fault for every page of every slot.
  void* slots = ::mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, kWorkerRingFd, 0);
  if (slots == MAP_FAILED) {
    return false;
  }
  ring = static_cast<unsigned char*>(slots);
  if (!spare) {
    return true;
  }
  const ReplyHead ready{ReplyKind::Ready, 0};
  return ::write(kWorkerReplyFd, &ready, sizeof ready) == static_cast<ssize_t>(sizeof ready) &&
         ReceiveArchive(limits, archiveBytes);
}
