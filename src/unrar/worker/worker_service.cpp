#include "worker/worker_service.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "archive_handle.h"
#include "unrar_api.h"
#include "worker_protocol.h"

namespace {

// Writes all of `size` bytes. A library that went away ends the worker with SIGPIPE.
bool WriteAll(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(kWorkerReplyFd, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Replies waiting to be written together: one write, and one wake-up of the library, for
// several pieces of data.
class ReplyBatch {
 public:
  bool add(ReplyKind kind, const void* payload, std::size_t size) {
    const ReplyHead head{kind, static_cast<std::uint32_t>(size)};
    if (m_used + sizeof head + size > sizeof m_bytes && !flush()) {
      return false;
    }
    std::memcpy(m_bytes + m_used, &head, sizeof head);
    std::memcpy(m_bytes + m_used + sizeof head, payload, size);
    m_used += sizeof head + size;
    return true;
  }

  // Writes the batch when it has grown or waited long enough: a slow file still shows its progress.
  bool flushWhenDue() {
    return (m_used < kDueBytes && Clock::now() - m_lastWrite < kLongestHold) || flush();
  }

  bool flush() {
    const bool written = m_used == 0 || WriteAll(m_bytes, m_used);
    m_used = 0;
    m_lastWrite = Clock::now();
    return written;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongestHold{50};
  static constexpr std::size_t kDueBytes = 4 * (sizeof(ReplyHead) + sizeof(DataReply));

  unsigned char m_bytes[sizeof(ReplyHead) + kMostReplyBytes];
  std::size_t m_used = 0;
  Clock::time_point m_lastWrite = Clock::now();
};

ReplyBatch g_batch;

// A reply that is written at once, or, when more follow without a request between, with them.
bool WriteReply(ReplyKind kind, const void* payload, std::size_t size, bool now = true) {
  return g_batch.add(kind, payload, size) && (!now || g_batch.flush());
}

bool WriteResult(ReplyKind kind, int result, bool now = true) {
  const auto code = static_cast<std::int32_t>(result);
  return WriteReply(kind, &code, sizeof code, now);
}

// Reads one whole request; false at the end of the socket or on an error.
bool ReadRequest(Request& request) {
  auto* bytes = reinterpret_cast<unsigned char*>(&request);
  std::size_t done = 0;
  while (done < sizeof request) {
    const ssize_t got = ::read(kWorkerRequestFd, bytes + done, sizeof request - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The slots of the ring and which of them the library has given back.
class Ring {
 public:
  explicit Ring(unsigned char* slots) : m_slots(slots) {}

  // The next slot, for the reader to unpack into; nothing when the library asked to stop, or
  // went away.
  unsigned char* space() {
    if (!takeRequests(false) || (m_free == 0 && (!g_batch.flush() || !waitForSlot()))) {
      return nullptr;
    }
    return m_slots + m_next * kRingSlotBytes;
  }

  // Names the next slot, which now holds a piece of `size` bytes, to the library.
  bool put(std::size_t size) {
    const DataReply reply{static_cast<std::uint32_t>(m_next), static_cast<std::uint32_t>(size)};
    m_next = (m_next + 1) % kRingSlots;
    --m_free;
    return g_batch.add(ReplyKind::Data, &reply, sizeof reply) && g_batch.flushWhenDue();
  }

  // A new file starts with the whole ring, in the order the library expects it.
  void reset() {
    m_next = 0;
    m_free = kRingSlots;
    m_stopped = false;
  }

 private:
  bool waitForSlot() {
    while (m_free == 0) {
      if (!takeRequests(true)) {
        return false;
      }
    }
    return true;
  }

  // Takes what the library sent while the file is tested: slots given back, or a stop.
  bool takeRequests(bool wait) {
    pollfd socket{kWorkerRequestFd, POLLIN, 0};
    while (!m_stopped && (wait || ::poll(&socket, 1, 0) > 0)) {
      wait = false;
      Request request;
      if (!ReadRequest(request) || request.kind != RequestKind::Released || request.argument <= 0 ||
          static_cast<std::size_t>(request.argument) > kRingSlots - m_free) {
        m_stopped = true;  // a stop, or anything else it should not send now
        break;
      }
      m_free += static_cast<std::size_t>(request.argument);
    }
    return !m_stopped;
  }

  unsigned char* m_slots;
  std::size_t m_next = 0;
  std::size_t m_free = kRingSlots;
  bool m_stopped = false;
};

// The archive's mapping, until it is populated: only when a file is unpacked, not for one stored
// as it is, which the library reads itself.
struct Unpopulated {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
std::optional<Unpopulated> g_unpopulated;
bool g_firstHeaderRead = false;

void PopulateBeforeUnpacking() {
  if (g_unpopulated) {
    ArchiveFile::populate(g_unpopulated->data, g_unpopulated->size);
    g_unpopulated.reset();
  }
}

int Process(ArchiveHandle& archive, Ring& ring, const Request& request) {
  PopulateBeforeUnpacking();
  if (request.wantData == 0) {
    return archive.processFile(request.argument, nullptr);
  }
  ring.reset();
  return archive.processFile(
      request.argument, [&ring](unsigned char*, std::size_t size) { return ring.put(size); },
      [&ring] { return ring.space(); });
}

// Answers a ReadHeader; false when the library went away. `result` is the header's.
bool AnswerHeader(ArchiveHandle& archive, int& result, bool now) {
  // Past the first file, a solid archive's reader may unpack the files it passes over.
  if (g_firstHeaderRead) {
    PopulateBeforeUnpacking();
  }
  g_firstHeaderRead = true;
  ArchiveEntryInfo entry;
  result = archive.readHeader(entry);
  const std::vector<std::uint8_t> reply = EncodeHeaderReply(result, entry);
  return WriteReply(ReplyKind::Header, reply.data(), reply.size(), now);
}

bool AnswerProcess(ArchiveHandle& archive, Ring& ring, const Request& request) {
  if (request.wantData != 0 && request.argument == RAR_TEST) {
    if (const std::optional<StoredRange> range = archive.takeStoredTest()) {
      const StoredReply stored{range->offset, range->length};
      return WriteReply(ReplyKind::Stored, &stored, sizeof stored);
    }
  }
  return WriteResult(ReplyKind::Processed, Process(archive, ring, request));
}

}  // namespace

int ServeArchiveRequests(unsigned char* slots) {
  Ring ring(slots);
  std::unique_ptr<ArchiveHandle> archive;
  Request request;
  while (ReadRequest(request)) {
    switch (request.kind) {
      case RequestKind::Open: {
        if (archive) {
          return 1;
        }
        int result = ERAR_EOPEN;
        ArchiveFile file;
        if (file.map(kWorkerArchiveFd)) {
          // What the library hands over is in memory, a copy or a file it found there; a test
          // reads the file through, a listing only its headers.
          if (static_cast<unsigned>(request.argument) != RAR_OM_LIST) {
            g_unpopulated = Unpopulated{file.data(), file.size()};
          }
          archive = ArchiveHandle::open(std::move(file), static_cast<unsigned>(request.argument), result);
        }
        const bool ahead = archive && request.wantData == kOpenTestsFirstFile &&
                           static_cast<unsigned>(request.argument) != RAR_OM_LIST;
        if (!WriteResult(ReplyKind::Opened, result, !ahead) || !archive) {
          return 0;
        }
        int header = ERAR_UNKNOWN;
        if (ahead && (!AnswerHeader(*archive, header, false) ||
                      (header == ERAR_SUCCESS ? !AnswerProcess(*archive, ring, Request{RequestKind::Process, RAR_TEST, 1})
                                              : !g_batch.flush()))) {
          return 0;
        }
        break;
      }
      case RequestKind::ReadHeader: {
        int header = ERAR_UNKNOWN;
        if (!archive) {
          return 1;
        }
        if (!AnswerHeader(*archive, header, true)) {
          return 0;
        }
        break;
      }
      case RequestKind::Process:
        if (!archive || !AnswerProcess(*archive, ring, request)) {
          return archive ? 0 : 1;
        }
        break;
      case RequestKind::Stop:
      case RequestKind::Released:
        break;  // came after the file had ended
      default:
        return 1;
    }
  }
  return 0;
}
