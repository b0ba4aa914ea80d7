#include "worker_archive.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "crc32.h"

namespace {

constexpr const char* kWorkerName = "pagorin-unrar-worker";

// Measured, a worker starts and answers in 3 to 12 ms on a busy machine and then names a piece
// every 0.1 ms (batched by four, held at most 50 ms); a solid archive's skipped files are decoded
// silently before the next one, 1.9 GB of them in this time. A hung decoder shows within it.
constexpr std::chrono::milliseconds kStallPeriod{3000};

// A stored file is read this much at a time: each block is checked while it is in the cache and
// handed on from there.
constexpr std::size_t kStoredBlockBytes = 4 * kUnpackChunkSize;

// `size` bytes at `offset`; false when the file ends before them or cannot be read.
bool ReadAt(int fd, std::uint64_t offset, unsigned char* into, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    into += got;
    offset += static_cast<std::uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Opens a regular file for reading without blocking; -1 for anything else.
int OpenArchiveFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int CodeOf(WorkerFailure failure) {
  switch (failure) {
    case WorkerFailure::OutOfMemory:
      return ERAR_NO_MEMORY;
    case WorkerFailure::Interrupted:
      return ERAR_UNKNOWN;
    default:
      return ERAR_BAD_DATA;
  }
}

}  // namespace

WorkerLaunch DefaultWorkerLaunch() {
  WorkerLaunch launch;
  launch.stallPeriod = kStallPeriod;
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&DefaultWorkerLaunch), &self) != 0 && self.dli_fname != nullptr) {
    const std::string library = self.dli_fname;
    const std::size_t slash = library.rfind('/');
    launch.executable = (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + kWorkerName;
  }
  return launch;
}

std::unique_ptr<WorkerArchive> WorkerArchive::open(const WorkerLaunch& launch, const std::string& path,
                                                   unsigned openMode, int& result, bool readAhead) {
  const int fd = OpenArchiveFile(path);
  if (fd < 0) {
    result = ERAR_EOPEN;
    return nullptr;
  }
  auto connection = WorkerConnection::start(launch, fd);
  if (!connection) {
    ::close(fd);
    result = ERAR_EOPEN;
    return nullptr;
  }
  // The worker holds its own descriptor; this one reads the files stored as they are.
  std::unique_ptr<WorkerArchive> archive(new WorkerArchive(path, fd, std::move(*connection)));
  // The stall period runs from the worker's start: whatever the caller does with the archive
  // before, such as reading it whole, is not the worker's time.
  const WorkerDeadline deadline = archive->m_connection.deadline();
  readAhead = readAhead && openMode != RAR_OM_LIST;
  if (!archive->m_connection.send(Request{RequestKind::Open, static_cast<std::int32_t>(openMode),
                                          readAhead ? kOpenTestsFirstFile : 0u})) {
    result = archive->failWith(archive->m_connection.failure());
    return nullptr;
  }
  const auto reply = archive->expect(ReplyKind::Opened, deadline);
  const auto code = reply ? DecodeResultReply(reply->payload, reply->size) : std::nullopt;
  if (reply && !code) {
    archive->m_connection.reject();
  }
  result = code ? *code : archive->failWith(archive->m_connection.failure());
  archive->m_headerAhead = readAhead;
  return result == ERAR_SUCCESS ? std::move(archive) : nullptr;
}

WorkerArchive::WorkerArchive(std::string path, int archiveFd, WorkerConnection connection)
    : m_archiveName(std::move(path)), m_archiveFd(archiveFd), m_connection(std::move(connection)) {}

WorkerArchive::~WorkerArchive() { ::close(m_archiveFd); }

int WorkerArchive::failWith(WorkerFailure failure) {
  if (!m_failed) {
    m_failed = CodeOf(failure);
  }
  return *m_failed;
}

int WorkerArchive::poison(int code) {
  m_connection.reject();
  m_failed = code;
  return code;
}

std::optional<Reply> WorkerArchive::expect(ReplyKind kind, WorkerDeadline deadline) {
  auto reply = m_connection.next(deadline);
  if (reply && reply->kind != kind) {
    m_connection.reject();
    return std::nullopt;
  }
  return reply;
}

int WorkerArchive::readHeader(ArchiveEntryInfo& entry) {
  // One stall period for the whole call, the end of a stopped test included.
  const WorkerDeadline deadline = m_connection.deadline();
  if (!m_failed) {
    finishStoppedTest(deadline);
  }
  if (!m_failed && m_testAhead) {
    passOverTestAhead(deadline);
  }
  if (m_failed) {
    return *m_failed;
  }
  const bool ahead = m_headerAhead;
  m_headerAhead = false;
  if (!ahead && !m_connection.send(Request{RequestKind::ReadHeader, 0, 0})) {
    return failWith(m_connection.failure());
  }
  const auto reply = expect(ReplyKind::Header, deadline);
  if (!reply) {
    return failWith(m_connection.failure());
  }
  auto header = DecodeHeaderReply(reply->payload, reply->size);
  if (!header) {
    return poison(ERAR_BAD_DATA);
  }
  m_header.reset();
  if (header->result == ERAR_SUCCESS) {
    m_header = header->entry;
    entry = std::move(header->entry);
  }
  m_testAhead = ahead && header->result == ERAR_SUCCESS;
  return header->result;
}

bool WorkerArchive::passOverTestAhead(WorkerDeadline deadline) {
  m_testAhead = false;
  const int result = receiveTest(nullptr, true, deadline);
  // As after any test: damaged data may have left the reader in any state.
  if (!m_failed && (result == ERAR_BAD_DATA || result == ERAR_NO_MEMORY)) {
    poison(result);
  }
  return !m_failed;
}

int WorkerArchive::processFile(int operation) {
  const WorkerDeadline deadline = m_connection.deadline();
  if (!m_failed) {
    finishStoppedTest(deadline);
  }
  if (m_failed) {
    return *m_failed;
  }
  if (m_headerAhead) {
    return ERAR_UNKNOWN;  // as for any handle whose header was not read: the worker has it ready
  }
  const PROCESSDATAPROC callback = m_dataCallback;
  if (m_testAhead && operation != RAR_TEST) {
    // The file was tested already: what the asked operation gives, once that test has ended.
    if (!passOverTestAhead(deadline)) {
      return *m_failed;
    }
    return operation == RAR_SKIP ? ERAR_SUCCESS : operation == RAR_EXTRACT ? ERAR_ECREATE : ERAR_UNKNOWN;
  }
  const bool ahead = m_testAhead;
  m_testAhead = false;
  if (!ahead && !m_connection.send(Request{RequestKind::Process, operation, callback != nullptr ? 1u : 0u})) {
    return failWith(m_connection.failure());
  }
  const int result = receiveTest(callback, ahead || callback != nullptr, deadline);
  // Damaged data may have left the reader in any state: it is not asked again.
  if (result == ERAR_BAD_DATA || result == ERAR_NO_MEMORY) {
    return m_failed ? *m_failed : poison(result);
  }
  return result;
}

int WorkerArchive::receiveTest(PROCESSDATAPROC callback, bool withData, WorkerDeadline deadline) {
  std::size_t expectedSlot = 0;
  std::size_t held = 0;          // slots the worker filled and has not had back
  std::int32_t unreleased = 0;   // of those, the ones the callback is done with
  for (;;) {
    // Slots go back before any wait, so that the worker never waits for the library in turn.
    if (unreleased > 0 && !m_connection.hasReply()) {
      if (!m_connection.send(Request{RequestKind::Released, unreleased, 0})) {
        return failWith(m_connection.failure());
      }
      held -= static_cast<std::size_t>(unreleased);
      unreleased = 0;
    }
    const auto reply = m_connection.next(deadline);
    if (!reply) {
      return failWith(m_connection.failure());
    }
    if (reply->kind == ReplyKind::Processed) {
      const auto code = DecodeResultReply(reply->payload, reply->size);
      return code ? *code : poison(ERAR_BAD_DATA);
    }
    if (reply->kind == ReplyKind::Stored && withData && expectedSlot == 0 && held == 0) {
      return readStored(*reply, callback);
    }
    DataReply data;
    if (reply->kind != ReplyKind::Data || reply->size != sizeof data || !withData) {
      return poison(ERAR_BAD_DATA);
    }
    std::memcpy(&data, reply->payload, sizeof data);
    // In ring order, within a slot, and never into a slot the library has not given back.
    if (data.slot != expectedSlot || data.size == 0 || data.size > kRingSlotBytes || held == kRingSlots) {
      return poison(ERAR_BAD_DATA);
    }
    ++held;
    expectedSlot = (expectedSlot + 1) % kRingSlots;
    // The API's callback takes a pointer to change; the pages are read-only all the same.
    auto* piece = const_cast<unsigned char*>(m_connection.ring() + data.slot * kRingSlotBytes);
    if (callback != nullptr && callback(piece, static_cast<int>(data.size)) < 0) {
      // The test ends as stopped, however far the worker got; its end is awaited only when the
      // handle is used again, and not at all when it is closed.
      m_stoppedTestSlots = kRingSlots - held;
      return m_connection.send(Request{RequestKind::Stop, 0, 0}) ? ERAR_UNKNOWN
                                                                  : failWith(m_connection.failure());
    }
    ++unreleased;
    // Each piece is progress: the worker has a stall period for the next from when the callback
    // is done with this one.
    deadline = m_connection.deadline();
  }
}

void WorkerArchive::finishStoppedTest(WorkerDeadline deadline) {
  if (!m_stoppedTestSlots) {
    return;
  }
  // Nothing more comes back: a worker can name a piece only for each slot it still had.
  std::size_t slotsLeft = *m_stoppedTestSlots;
  m_stoppedTestSlots.reset();
  for (;;) {
    const auto reply = m_connection.next(deadline);
    if (!reply) {
      failWith(m_connection.failure());
      return;
    }
    if (reply->kind == ReplyKind::Processed) {
      return;
    }
    if (reply->kind != ReplyKind::Data || slotsLeft == 0) {
      poison(ERAR_BAD_DATA);
      return;
    }
    --slotsLeft;
  }
}

int WorkerArchive::readStored(const Reply& reply, PROCESSDATAPROC callback) {
  StoredReply stored;
  struct stat archive {};
  if (reply.size != sizeof stored || !m_header || ::fstat(m_archiveFd, &archive) != 0) {
    return poison(ERAR_BAD_DATA);
  }
  std::memcpy(&stored, reply.payload, sizeof stored);
  const auto archiveBytes = static_cast<std::uint64_t>(archive.st_size);
  // Nothing but the range is taken from the worker, and only inside the archive.
  if (stored.length == 0 || stored.length != m_header->unpSize || stored.offset > archiveBytes ||
      stored.length > archiveBytes - stored.offset) {
    return poison(ERAR_BAD_DATA);
  }
  const std::size_t blockBytes = static_cast<std::size_t>(std::min<std::uint64_t>(stored.length, kStoredBlockBytes));
  if (m_storedBlockBytes < blockBytes) {
    m_storedBlock.reset(new unsigned char[blockBytes]);
    m_storedBlockBytes = blockBytes;
  }
  unsigned char* const block = m_storedBlock.get();
  std::uint64_t offset = stored.offset;
  std::uint64_t left = stored.length;
  std::uint32_t crc = 0;
  while (left > 0) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, blockBytes));
    // A file cut meanwhile ends early, as damaged data would.
    if (!ReadAt(m_archiveFd, offset, block, size)) {
      return ERAR_BAD_DATA;
    }
    crc = Crc32(crc, block, size);
    offset += size;
    left -= size;
    for (std::size_t piece = 0; piece < size; piece += kUnpackChunkSize) {
      const std::size_t pieceBytes = std::min(kUnpackChunkSize, size - piece);
      // As the worker's own copy: a file whose CRC fails hands on everything but its last piece.
      if (left == 0 && piece + pieceBytes == size && crc != m_header->fileCRC) {
        return ERAR_BAD_DATA;
      }
      if (callback != nullptr && callback(block + piece, static_cast<int>(pieceBytes)) < 0) {
        return ERAR_UNKNOWN;  // the worker is done with the file already: nothing to stop
      }
    }
  }
  return ERAR_SUCCESS;
}
