#include "platform/sealed_copy.h"

#include "platform/cancel_signal.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/openat2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The file systems of local discs and memory, whose reads end in their own time. A CD, a network
// share or a FUSE file system may keep a reader waiting for as long as they like.
bool IsLocalDisc(decltype(statfs::f_type) type) {
  constexpr unsigned long kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994,
                          kOverlay = 0x794C7630, kF2fs = 0xF2F52010, kRamfs = 0x858458F6;
  const auto value = static_cast<unsigned long>(type);
  for (const unsigned long local : {kExt, kXfs, kBtrfs, kTmpfs, kOverlay, kF2fs, kRamfs}) {
    if (value == local) {
      return true;
    }
  }
  return false;
}

FileStamp StampOf(const struct stat& info) {
  return {static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino), info.st_size,
          info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

FileStamp StampOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? StampOf(info) : FileStamp{-1, -1, -1, -1, -1, -1, -1};
}

// The kernel's cachestat() (Linux 6.5): how many pages of a range of a file are in the page
// cache, in one call. Its records as the kernel defines them.
struct CacheStatRange {
  std::uint64_t offset;
  std::uint64_t length;
};
struct CacheStat {
  std::uint64_t cached;
  std::uint64_t dirty;
  std::uint64_t writeback;
  std::uint64_t evicted;
  std::uint64_t recentlyEvicted;
};
constexpr long kCacheStatCall = 451;

// Whether every page of the first `size` bytes of the file is in the page cache. cachestat()
// tells at once; where the kernel lacks it, mapping the file reads nothing, and mincore() tells
// which of its pages are there.
bool AllPagesInMemory(int fd, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const CacheStatRange range{0, size};
  CacheStat counts{};
  if (::syscall(kCacheStatCall, fd, &range, &counts, 0) == 0) {
    return counts.cached >= (size + page - 1) / page;
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    return false;
  }
  std::vector<unsigned char> resident((size + page - 1) / page);
  const bool inMemory = ::mincore(mapped, size, resident.data()) == 0 &&
                        std::all_of(resident.begin(), resident.end(), [](unsigned char p) { return (p & 1) != 0; });
  ::munmap(mapped, size);
  return inMemory;
}

// Folders found on a local disc by a reading thread, by path, with the folder they were then: a
// file in one of them is opened on the caller's thread, its path looked up from what the kernel
// holds in memory, without following links or leaving the folder's file system. Any mount or
// unmount forgets them all.
class LocalFolders {
 public:
  static LocalFolders& instance() {
    static LocalFolders folders;
    return folders;
  }

  void remember(const std::string& file, dev_t device) {
    const std::size_t slash = file.rfind('/');
    if (file.empty() || file[0] != '/' || slash == std::string::npos || m_mounts < 0) {
      return;
    }
    const std::string folder = file.substr(0, slash + 1);
    // A folder known since the last mount or unmount stays as it was found: open() checks it.
    {
      const std::lock_guard lock(m_mutex);
      forgetIfMounted();
      if (knows(folder)) {
        return;
      }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_dev != device) {
      return;
    }
    const std::lock_guard lock(m_mutex);
    forgetIfMounted();
    if (knows(folder)) {
      return;
    }
    if (m_folders.size() == kMostFolders) {
      m_folders.erase(m_folders.begin());
    }
    m_folders.push_back(Folder{folder, info.st_dev, info.st_ino});
  }

  // The file opened for reading, or -1 when it cannot be without a chance of waiting.
  int open(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (file.empty() || file[0] != '/' || slash == std::string::npos || slash + 1 == file.size()) {
      return -1;
    }
    const std::string folder = file.substr(0, slash + 1);
    Folder known;
    {
      const std::lock_guard lock(m_mutex);
      forgetIfMounted();
      const auto found = std::find_if(m_folders.begin(), m_folders.end(),
                                      [&](const Folder& f) { return f.path == folder; });
      if (found == m_folders.end()) {
        return -1;
      }
      known = *found;
    }
    const int here = OpenCached(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (here < 0) {
      return -1;
    }
    struct stat info {};
    int fd = -1;
    if (::fstat(here, &info) == 0 && info.st_dev == known.device && info.st_ino == known.inode) {
      fd = OpenCached(here, file.c_str() + slash + 1, O_RDONLY | O_NONBLOCK | O_CLOEXEC,
                      RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS);
    }
    ::close(here);
    return fd;
  }

 private:
  struct Folder {
    std::string path;  // with its trailing '/'
    dev_t device = 0;
    ino_t inode = 0;
  };
  static constexpr std::size_t kMostFolders = 16;

  // The kernel flags the mount table's file with a priority event after each change.
  LocalFolders() : m_mounts(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC)) {}

  // With the lock held.
  bool knows(const std::string& folder) const {
    return std::any_of(m_folders.begin(), m_folders.end(), [&](const Folder& f) { return f.path == folder; });
  }

  // With the lock held.
  void forgetIfMounted() {
    pollfd mounts{m_mounts, POLLPRI, 0};
    if (::poll(&mounts, 1, 0) != 0) {
      m_folders.clear();
    }
  }

  // openat2 that fails, rather than waits, where the lookup needs anything not in memory.
  static int OpenCached(int at, const char* path, int flags, std::uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<unsigned>(flags);
    how.resolve = resolve | RESOLVE_CACHED;
    return static_cast<int>(::syscall(SYS_openat2, at, path, &how, sizeof how));
  }

  std::mutex m_mutex;
  std::vector<Folder> m_folders;
  int m_mounts;
};

class FileSource final : public CopySource {
 public:
  explicit FileSource(std::string path) : m_path(std::move(path)) {}
  ~FileSource() override {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
  }

  bool open(std::uint64_t& size, std::string& error) override {
    const RegularFileOpen file = OpenRegularFileForReading(m_path.c_str());
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
      error = std::strerror(file.fd < 0 ? file.error : errno);
      if (file.fd >= 0) {
        ::close(file.fd);
      }
      return false;
    }
    if (m_fd >= 0) {
      ::close(m_fd);  // opened again, for a second reading
    }
    m_fd = file.fd;
    m_stamp = StampOf(info);
    m_size = static_cast<std::uint64_t>(info.st_size);
    size = m_size;
    return true;
  }

  std::optional<OwnBytes> bytesInMemory() override {
    struct statfs volume {};
    if (m_fd < 0 || ::fstatfs(m_fd, &volume) != 0 || !IsLocalDisc(volume.f_type)) {
      return std::nullopt;
    }
    // The pages looked at are those of the length it was opened with; a file written since shows
    // by its stamp once it has been read.
    if (m_size == 0) {
      return std::nullopt;
    }
    LocalFolders::instance().remember(m_path, static_cast<dev_t>(m_stamp[0]));
    const int own = AllPagesInMemory(m_fd, static_cast<std::size_t>(m_size)) ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) {
      return std::nullopt;
    }
    return OwnBytes{own, m_stamp};
  }

  std::optional<OwnBytes> bytesInMemoryAtOnce(std::uint64_t& size) override {
    const int fd = LocalFolders::instance().open(m_path);
    struct stat info {};
    if (fd < 0) {
      return std::nullopt;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        !AllPagesInMemory(fd, static_cast<std::size_t>(info.st_size))) {
      ::close(fd);
      return std::nullopt;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return OwnBytes{fd, StampOf(info)};
  }

  bool read(std::uint64_t offset, std::size_t length, char* into, std::string& error) override {
    if (!ReadAllAt(m_fd, offset, into, length)) {
      error = errno == 0 ? "the file ended before its length" : std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  std::string m_path;
  int m_fd = -1;
  FileStamp m_stamp{};  // as it was opened
  std::uint64_t m_size = 0;
};

// What the reading thread and its caller share; whichever lets go last frees it.
struct Reading {
  std::shared_ptr<CopySource> source;
  std::uint64_t sizeLimit = 0;
  bool mayUseSource = false;
  int wake = -1;  // readable when there is news for the caller

  std::mutex mutex;
  bool sized = false;
  std::uint64_t size = 0;
  std::uint64_t copied = 0;
  bool finished = false;
  bool abandoned = false;
  CopyOutcome outcome = CopyOutcome::Failed;
  std::string error;
  int memfd = -1;  // the copy, until the caller takes it
  std::optional<FileStamp> ownStamp;  // memfd is the source's own file, which had this stamp

  ~Reading() {
    if (memfd >= 0) {
      ::close(memfd);
    }
    if (wake >= 0) {
      ::close(wake);
    }
  }

  void notify() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  }
  bool givenUp() {
    const std::lock_guard lock(mutex);
    return abandoned;
  }
  void finish(CopyOutcome how, std::string why, int fd = -1, std::optional<FileStamp> stamp = std::nullopt) {
    {
      const std::lock_guard lock(mutex);
      outcome = how;
      error = std::move(why);
      memfd = fd;
      ownStamp = stamp;
      finished = true;
    }
    notify();
  }
};

bool WriteAll(int fd, const char* bytes, std::size_t length, std::uint64_t offset) {
  while (length > 0) {
    const ssize_t done = ::pwrite(fd, bytes, length, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;
    }
    bytes += done;
    offset += static_cast<std::uint64_t>(done);
    length -= static_cast<std::size_t>(done);
  }
  return true;
}

void ReadWhole(const std::shared_ptr<Reading>& reading) {
  std::string error;
  std::uint64_t size = 0;
  if (!reading->source->open(size, error)) {
    reading->finish(CopyOutcome::Failed, error);
    return;
  }
  {
    const std::lock_guard lock(reading->mutex);
    reading->size = size;
    reading->sized = true;
  }
  reading->notify();
  if (size > reading->sizeLimit) {
    reading->finish(CopyOutcome::TooLarge, {});
    return;
  }
  if (reading->mayUseSource) {
    if (const std::optional<OwnBytes> own = reading->source->bytesInMemory()) {
      {
        const std::lock_guard lock(reading->mutex);
        reading->copied = size;  // nothing is left to read
      }
      reading->finish(CopyOutcome::Copied, {}, own->fd, own->stamp);
      return;
    }
  }
  const int fd = ::memfd_create("pagorin-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int why = errno;
    if (fd >= 0) {
      ::close(fd);
    }
    reading->finish(CopyOutcome::Failed, std::strerror(why));
    return;
  }
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, SealedCopy::kChunk)));
  for (std::uint64_t offset = 0; offset < size;) {
    if (reading->givenUp()) {
      ::close(fd);
      return;
    }
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - offset));
    if (!reading->source->read(offset, part, chunk.data(), error)) {
      ::close(fd);
      reading->finish(CopyOutcome::Failed, error);
      return;
    }
    if (!WriteAll(fd, chunk.data(), part, offset)) {
      const int why = errno;
      ::close(fd);
      reading->finish(CopyOutcome::Failed, std::strerror(why));
      return;
    }
    offset += part;
    {
      const std::lock_guard lock(reading->mutex);
      reading->copied = offset;
    }
    reading->notify();
  }
  // Whoever opens it can neither change nor grow nor shrink it.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    const int why = errno;
    ::close(fd);
    reading->finish(CopyOutcome::Failed, std::strerror(why));
    return;
  }
  reading->finish(CopyOutcome::Copied, {}, fd);
}

// Until the reading thread has news or the cancel comes; false for the cancel.
bool WaitForNews(const Reading& reading, const CancelSignal* cancel) {
  for (;;) {
    if (cancel != nullptr && cancel->requested()) {
      return false;
    }
    pollfd watched[2] = {{reading.wake, POLLIN, 0}, {cancel != nullptr ? cancel->fd() : -1, POLLIN, 0}};
    // Without a descriptor of its own the cancel's flag is looked at ten times a second.
    const int timeout = cancel != nullptr && cancel->fd() < 0 ? 100 : -1;
    const int ready = ::poll(watched, 2, timeout);
    if (ready < 0 && errno != EINTR) {
      return true;  // the state is looked at anyway
    }
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = ::read(reading.wake, &count, sizeof count);
      return true;
    }
  }
}

}  // namespace

std::shared_ptr<CopySource> FileCopySource(std::string path) { return std::make_shared<FileSource>(std::move(path)); }

SealedCopy::Made SealedCopy::make(std::shared_ptr<CopySource> source, const CopyWatch& watch, std::uint64_t sizeLimit) {
  Made made;
  if (watch.mayUseSource) {
    std::uint64_t size = 0;
    if (std::optional<OwnBytes> own = source->bytesInMemoryAtOnce(size)) {
      if (size <= sizeLimit) {
        made.size = size;
        if (watch.started) {
          watch.started(size);
        }
        if (watch.advanced) {
          watch.advanced(size);
        }
        made.outcome = CopyOutcome::Copied;
        made.copy.reset(new SealedCopy(own->fd, size, own->stamp));
        return made;
      }
      ::close(own->fd);  // too large: the reading thread says so as ever
    }
  }
  made.readingThread = true;
  auto reading = std::make_shared<Reading>();
  reading->source = std::move(source);
  reading->sizeLimit = sizeLimit;
  reading->mayUseSource = watch.mayUseSource;
  reading->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (reading->wake < 0) {
    made.error = std::strerror(errno);
    return made;
  }
  try {
    std::thread(ReadWhole, reading).detach();
  } catch (const std::system_error& failure) {
    made.error = failure.what();
    return made;
  }
  bool startedTold = false;
  std::uint64_t told = 0;
  for (;;) {
    const bool news = WaitForNews(*reading, watch.cancel);
    bool sized = false;
    bool finished = false;
    std::uint64_t copied = 0;
    {
      const std::lock_guard lock(reading->mutex);
      if (!news) {
        reading->abandoned = true;  // the thread ends after the read it is in
        made.outcome = CopyOutcome::Cancelled;
        return made;
      }
      sized = reading->sized;
      made.size = reading->size;
      copied = reading->copied;
      finished = reading->finished;
    }
    if (sized && !startedTold) {
      startedTold = true;
      if (watch.started) {
        watch.started(made.size);
      }
    }
    if (copied > told && watch.advanced) {
      watch.advanced(copied - told);
    }
    told = copied;
    if (finished) {
      break;
    }
  }
  const std::lock_guard lock(reading->mutex);
  made.outcome = reading->outcome;
  made.error = reading->error;
  if (made.outcome == CopyOutcome::Copied) {
    made.copy.reset(new SealedCopy(reading->memfd, made.size, reading->ownStamp));
    reading->memfd = -1;
  }
  return made;
}

std::unique_ptr<SealedCopy> SealedCopy::of(std::shared_ptr<CopySource> source, std::string& error,
                                           std::uint64_t sizeLimit) {
  Made made = make(std::move(source), {}, sizeLimit);
  if (made.outcome == CopyOutcome::TooLarge) {
    error = "the file is larger than " + std::to_string(sizeLimit >> 20) + " MB";
  } else {
    error = made.error;
  }
  return std::move(made.copy);
}

SealedCopy::~SealedCopy() { ::close(m_fd); }

bool SealedCopy::unchanged() const { return !m_stamp || StampOf(m_fd) == *m_stamp; }

std::string SealedCopy::path() const { return "/proc/self/fd/" + std::to_string(m_fd); }
