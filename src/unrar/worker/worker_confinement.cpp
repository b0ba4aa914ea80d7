#include "worker/worker_confinement.h"

#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "worker_protocol.h"

namespace {

// Measured as VmPeak over the real test archives: the worker with its libraries and the ring
// mapped takes 4.3 MB of address space before it decodes; the readers' windows and models add up
// to 30 MB more (RAR 2.9 PPMd with its 4 MB window), a stored 16 MB book its own mapping, which
// comes on top of this. 256 MB leaves room for any window libarchive accepts for RAR 5 (64 MB)
// and a PPMd model of 200 MB, and stops a reader that asks for a quarter of a gigabyte or more,
// as damaged archives make them do (981 MB, 2.7 GB, 12.6 GB).
constexpr std::uint64_t kDecodingAddressSpace = 256ull * 1024 * 1024;
// The readers decode at 640 MB/s here (241 MB of the compression bomb in 0.38 s of CPU time); a
// file of the largest size the header record can give (4 GiB) at 50 MB/s takes 86 s.
constexpr unsigned kDecodingCpuSeconds = 120;

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return ::setrlimit(resource, &limit) == 0;
}

bool Allow(scmp_filter_ctx filter, int call) {
  return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

// One argument compared; the library's SCMP_A* macros are C compound literals.
bool AllowIf(scmp_filter_ctx filter, int call, unsigned argument, scmp_compare op, scmp_datum_t a, scmp_datum_t b) {
  scmp_arg_cmp compare{};
  compare.arg = argument;
  compare.op = op;
  compare.datum_a = a;
  compare.datum_b = b;
  return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, 1, &compare) == 0;
}

// An abort raises its signal with tgkill(own pid, own thread id); the worker has one thread, so
// both are its process id, fixed here. A signal to any other process ends the worker instead.
bool AllowSignalsOnlyToItself(scmp_filter_ctx filter) {
  const auto self = static_cast<scmp_datum_t>(::getpid());
  scmp_arg_cmp compare[2] = {};
  for (unsigned argument = 0; argument < 2; ++argument) {
    compare[argument].arg = argument;
    compare[argument].op = SCMP_CMP_EQ;
    compare[argument].datum_a = self;
  }
  return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 2, compare) == 0;
}

bool AllowOnDescriptor(scmp_filter_ctx filter, int call, int fd) {
  return AllowIf(filter, call, 0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd), 0);
}

// Memory may be mapped and changed, but never made executable.
bool AllowWithoutExec(scmp_filter_ctx filter, int call) {
  return AllowIf(filter, call, 2, SCMP_CMP_MASKED_EQ, static_cast<scmp_datum_t>(PROT_EXEC), 0);
}

// A spare takes its archive's descriptor over its request socket, and then lowers its own
// address-space limit to what that archive needs; no other limit may be touched.
bool AllowTakingAnArchive(scmp_filter_ctx filter) {
  scmp_arg_cmp limit[2] = {};
  limit[0].arg = 0;
  limit[0].op = SCMP_CMP_EQ;
  limit[0].datum_a = 0;  // this process
  limit[1].arg = 1;
  limit[1].op = SCMP_CMP_EQ;
  limit[1].datum_a = RLIMIT_AS;
  return AllowOnDescriptor(filter, SCMP_SYS(recvmsg), kWorkerRequestFd) &&
         AllowIf(filter, SCMP_SYS(setrlimit), 0, SCMP_CMP_EQ, RLIMIT_AS, 0) &&
         seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, limit) == 0;
}

bool LoadSystemCallFilter(bool awaitsArchive) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) {
    return false;
  }
  bool built = true;
  // Traced over every test archive, a worker calls read, write, poll, newfstatat, mmap, brk,
  // munmap and exit_group once confined; the rest below is what the allocator and an abort may
  // also need. Anything else ends the worker, which the library reports as damaged data.
  // Requests in, replies out; the readers' diagnostics go to standard error, which is /dev/null.
  built = built && AllowOnDescriptor(filter, SCMP_SYS(read), kWorkerRequestFd);
  built = built && Allow(filter, SCMP_SYS(poll));  // whether a stop came, without waiting
  built = built && AllowOnDescriptor(filter, SCMP_SYS(write), kWorkerReplyFd);
  built = built && AllowOnDescriptor(filter, SCMP_SYS(write), 2);
  // The archive: its size, to map it whole.
  built = built && AllowOnDescriptor(filter, SCMP_SYS(fstat), kWorkerArchiveFd);
  built = built && AllowOnDescriptor(filter, SCMP_SYS(newfstatat), kWorkerArchiveFd);
  // The batches' clock, where the kernel's time page cannot serve it.
  built = built && Allow(filter, SCMP_SYS(clock_gettime));
  // The allocator.
  built = built && AllowWithoutExec(filter, SCMP_SYS(mmap));
  built = built && AllowWithoutExec(filter, SCMP_SYS(mprotect));
  for (const int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise)}) {
    built = built && Allow(filter, call);
  }
  // Ending, and the signals an abort raises on the way.
  for (const int call : {SCMP_SYS(exit_group), SCMP_SYS(exit), SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask),
                         SCMP_SYS(getpid), SCMP_SYS(gettid)}) {
    built = built && Allow(filter, call);
  }
  built = built && AllowSignalsOnlyToItself(filter);
  built = built && (!awaitsArchive || AllowTakingAnArchive(filter));
  built = built && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return built;
}

}  // namespace

WorkerLimits DecodingLimits() { return WorkerLimits{kDecodingAddressSpace, kDecodingCpuSeconds}; }

bool ConfineWorker(const WorkerLimits& limits, std::uint64_t archiveBytes, bool awaitsArchive) {
  // The descriptors it was given are all it ever has: the lowest free number is above the limit.
  const rlim_t descriptors = kWorkerLastFd + 1;
  const rlim_t addressSpace = limits.addressSpaceBytes + archiveBytes;
  return SetLimit(RLIMIT_CORE, 0, 0) && SetLimit(RLIMIT_FSIZE, 0, 0) &&
         SetLimit(RLIMIT_NOFILE, descriptors, descriptors) &&
         SetLimit(RLIMIT_AS, addressSpace, addressSpace) &&
         SetLimit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1) &&
         ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 &&
         LoadSystemCallFilter(awaitsArchive);
}

bool ReceiveArchive(const WorkerLimits& limits, std::uint64_t& archiveBytes) {
  Request request;
  DescriptorMessage message(request);
  ssize_t got = -1;
  do {
    got = ::recvmsg(kWorkerRequestFd, message.header(), 0);
  } while (got < 0 && errno == EINTR);
  const int fd = message.received();
  // With every other number below the descriptor limit taken, the archive can only arrive as 3.
  struct stat archive {};
  if (got != static_cast<ssize_t>(sizeof request) || request.kind != RequestKind::Archive || fd != kWorkerArchiveFd || ::fstat(fd, &archive) != 0 ||
      !S_ISREG(archive.st_mode) || static_cast<std::uint64_t>(archive.st_size) > archiveBytes) {
    return false;
  }
  archiveBytes = static_cast<std::uint64_t>(archive.st_size);
  const rlim_t addressSpace = limits.addressSpaceBytes + archiveBytes;
  return SetLimit(RLIMIT_AS, addressSpace, addressSpace);
}
