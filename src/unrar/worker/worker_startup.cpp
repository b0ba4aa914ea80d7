#include "worker/worker_startup.h"

#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "worker_protocol.h"

bool PrepareWorker(const char* parentPid, std::uint64_t& archiveBytes) {
  // The library kills its worker when it is done with it; should the library's process die
  // first, the worker follows. The parent may already have gone before this was set.
  if (parentPid == nullptr || ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 ||
      ::getppid() != static_cast<pid_t>(std::strtol(parentPid, nullptr, 10))) {
    return false;
  }
  struct stat archive {};
  struct stat other {};
  if (::fstat(kWorkerArchiveFd, &archive) != 0 || !S_ISREG(archive.st_mode) ||
      ::fstat(kWorkerRequestFd, &other) != 0 || !S_ISSOCK(other.st_mode) ||
      ::fstat(kWorkerReplyFd, &other) != 0 || !S_ISFIFO(other.st_mode) ||
      ::fstat(kWorkerRingFd, &other) != 0 || other.st_size != static_cast<off_t>(kRingBytes)) {
    return false;
  }
  archiveBytes = static_cast<std::uint64_t>(archive.st_size);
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
