// A stand-in for pagorin-unrar-worker that the tests start in its place. It starts and confines
// itself as the real worker does and speaks the same protocol, but instead of reading an archive
// it does what the first word of the "archive" file tells it: fail the way a broken reader would,
// or deliver its pieces as slowly as a scratched disc.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "unrar_api.h"
#include "worker/worker_startup.h"
#include "worker_protocol.h"

namespace {

std::string_view g_behaviour;
std::string_view g_argument;  // what follows the behaviour's word
unsigned char* g_ring = nullptr;
std::uint64_t g_archiveBytes = 0;
std::size_t g_slot = 0;
RequestKind g_reply{};  // the request being answered

bool Is(std::string_view name) { return g_behaviour == name; }

// Under the stall period of the tests, so that each byte alone would keep the library waiting.
constexpr int kDripMilliseconds = 300;

// The filter lets poll through, and with no descriptors it is a sleep.
void Pause() { ::poll(nullptr, 0, kDripMilliseconds); }

void Write(const void* bytes, std::size_t size) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  // A dripping worker sends its reply a byte at a time.
  const bool drip = g_reply == RequestKind::Open ? Is("drip-open") : g_reply == RequestKind::ReadHeader && Is("drip-header");
  while (size > 0) {
    if (drip) {
      Pause();
    }
    const ssize_t written = ::write(kWorkerReplyFd, next, drip ? 1 : size);
    if (written <= 0) {
      ::_exit(1);
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
}

void Reply(ReplyKind kind, const void* payload, std::size_t size) {
  const ReplyHead head{kind, static_cast<std::uint32_t>(size)};
  Write(&head, sizeof head);
  Write(payload, size);
}

void Result(ReplyKind kind, int code) {
  const auto value = static_cast<std::int32_t>(code);
  Reply(kind, &value, sizeof value);
}

// One piece of data in the next slot, as the real worker sends it.
void Piece() {
  std::memset(g_ring + g_slot * kRingSlotBytes, 'x', kRingSlotBytes);
  const DataReply data{static_cast<std::uint32_t>(g_slot), static_cast<std::uint32_t>(kRingSlotBytes)};
  Reply(ReplyKind::Data, &data, sizeof data);
  g_slot = (g_slot + 1) % kRingSlots;
}

// A slow disc: a piece now and then for ever, each within the library's stall period, the slots
// taken back as the library returns them; every 20 ms, or every so many as the argument says.
// Only the library's interrupt ends it.
[[noreturn]] void Trickle() {
  const long given = std::strtol(std::string(g_argument).c_str(), nullptr, 10);
  const int pause = given > 0 ? static_cast<int>(given) : 20;
  std::size_t free = kRingSlots;
  for (;;) {
    while (free == 0) {
      Request request;
      if (::read(kWorkerRequestFd, &request, sizeof request) != static_cast<ssize_t>(sizeof request) ||
          request.kind != RequestKind::Released) {
        ::_exit(0);
      }
      free += static_cast<std::size_t>(request.argument);
    }
    Piece();
    --free;
    ::poll(nullptr, 0, pause);
  }
}

// What a decoder that loops for ever does: no reply, no system call.
[[noreturn]] void Spin() {
  for (;;) {
    asm volatile("" ::: "memory");
  }
}

// Whether every byte of the ring is zero.
bool RingIsClear() {
  for (std::size_t at = 0; at < kRingBytes; ++at) {
    if (g_ring[at] != 0) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void Fail() {
  if (Is("chatty") || Is("drip-pieces")) {
    // Piece after piece, whatever the library gives back or asks: it only stops when killed.
    for (;;) {
      if (Is("drip-pieces")) {
        Pause();
      }
      Piece();
    }
  }
  if (Is("kill-other")) {
    // A compromised reader that signals another process of the same user.
    const auto other = static_cast<pid_t>(std::strtol(std::string(g_argument).c_str(), nullptr, 10));
    ::syscall(SYS_tgkill, other, other, SIGKILL);
  }
  if (Is("sigkill")) {
    ::raise(SIGKILL);
  }
  if (Is("sigsegv")) {
    // A real fault, as a reader's wild pointer would make it.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
  }
  if (Is("memory")) {
    // A reader that believes an archive's claim of ever larger windows. The address space runs
    // out, not the memory: nothing is touched.
    std::vector<unsigned char*> blocks;
    for (;;) {
      blocks.push_back(new unsigned char[16 << 20]);
    }
  }
  if (Is("garbage-kind")) {
    const ReplyHead head{static_cast<ReplyKind>(77), 4};
    Write(&head, sizeof head);
    Write("zzzz", 4);
  } else if (Is("garbage-size")) {
    const ReplyHead head{ReplyKind::Data, 0x7FFFFFFF};
    Write(&head, sizeof head);
  } else if (Is("garbage-slot")) {
    const DataReply data{static_cast<std::uint32_t>(kRingSlots + 3), 10};
    Reply(ReplyKind::Data, &data, sizeof data);
  } else if (Is("garbage-credit")) {
    // Slot after slot in ring order, in one write, without waiting for any to come back.
    std::vector<unsigned char> notes;
    for (std::size_t piece = 0; piece < kRingSlots + 8; ++piece) {
      const ReplyHead head{ReplyKind::Data, sizeof(DataReply)};
      const DataReply data{static_cast<std::uint32_t>(g_slot), 10};
      g_slot = (g_slot + 1) % kRingSlots;
      const auto* headBytes = reinterpret_cast<const unsigned char*>(&head);
      const auto* dataBytes = reinterpret_cast<const unsigned char*>(&data);
      notes.insert(notes.end(), headBytes, headBytes + sizeof head);
      notes.insert(notes.end(), dataBytes, dataBytes + sizeof data);
    }
    Write(notes.data(), notes.size());
  } else if (Is("garbage-result")) {
    Result(ReplyKind::Processed, 12345);
  } else if (Is("stored-late")) {
    // A file named as stored once its pieces have begun.
    const StoredReply stored{0, g_archiveBytes};
    Reply(ReplyKind::Stored, &stored, sizeof stored);
  }
  Spin();  // "stall", and what is left of the garbage cases: the library must not wait for more
}

// The header's unpacked size, which a stored file's range must match.
std::uint64_t HeaderSize() {
  if (Is("stored-overflow")) {
    return UINT64_MAX;
  }
  if (Is("stored-empty")) {
    return 0;
  }
  return Is("stored-past-end") ? 2 * g_archiveBytes : 8 * kRingSlotBytes;
}

// A file named as stored at a range that is not inside the archive, or not as long as its header
// says: what a compromised reader would send to have the library read where it should not.
bool NameBadStoredRange() {
  StoredReply stored;
  if (Is("stored-past-end")) {
    stored = StoredReply{1, HeaderSize()};
  } else if (Is("stored-overflow")) {
    stored = StoredReply{1, HeaderSize()};  // its end wraps round to 0
  } else if (Is("stored-beyond")) {
    stored = StoredReply{g_archiveBytes + 1, HeaderSize()};
  } else if (Is("stored-longer")) {
    stored = StoredReply{0, g_archiveBytes};  // inside the archive, but not the header's size
  } else if (Is("stored-empty")) {
    stored = StoredReply{0, 0};
  } else {
    return false;
  }
  Reply(ReplyKind::Stored, &stored, sizeof stored);
  return true;
}

// Answers one request as the behaviour asks.
void Answer(const Request& request) {
  g_reply = request.kind;
  switch (request.kind) {
    case RequestKind::Open:
      if (Is("open-dies")) {
        ::raise(SIGKILL);
      }
      Result(ReplyKind::Opened, ERAR_SUCCESS);
      // Read ahead as the real worker does: the header and the test follow unasked.
      if (request.wantData == kOpenTestsFirstFile) {
        Answer(Request{RequestKind::ReadHeader, 0, 0});
        Answer(Request{RequestKind::Process, RAR_TEST, 1});
      }
      break;
    case RequestKind::ReadHeader: {
      ArchiveEntryInfo entry;
      entry.name = "BOOK.TXT";
      entry.unpSize = HeaderSize();
      const std::vector<std::uint8_t> header = EncodeHeaderReply(ERAR_SUCCESS, entry);
      Reply(ReplyKind::Header, header.data(), header.size());
      break;
    }
    case RequestKind::Process:
      if (Is("overfill")) {
        // More pieces than the ring has slots, without waiting for any to come back, then the
        // end of the file, as if nothing were amiss.
        for (std::size_t piece = 0; piece < kRingSlots + 4; ++piece) {
          Piece();
        }
        Result(ReplyKind::Processed, ERAR_UNKNOWN);
        break;
      }
      if (Is("ring-check")) {
        // Whatever an earlier worker left in the ring must not reach this one.
        Result(ReplyKind::Processed, RingIsClear() ? ERAR_SUCCESS : ERAR_BAD_DATA);
        break;
      }
      if (Is("trickle")) {
        Trickle();
      }
      if (NameBadStoredRange()) {
        break;
      }
      // Two pieces arrive, then the failure: mid-stream, where a reader meets the damage.
      Piece();
      Piece();
      Fail();
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t archiveBytes = 0;
  unsigned char* ring = nullptr;
  if (!StartWorker(argc, argv, archiveBytes, ring)) {
    return 1;
  }
  void* archive = ::mmap(nullptr, archiveBytes, PROT_READ, MAP_PRIVATE, kWorkerArchiveFd, 0);
  if (archive == MAP_FAILED) {
    return 1;
  }
  const std::string_view text(static_cast<const char*>(archive), archiveBytes);
  const std::size_t wordEnd = std::min(text.find_first_of(" \n"), text.size());
  g_behaviour = text.substr(0, wordEnd);
  g_argument = text.substr(std::min(wordEnd + 1, text.size()));
  g_ring = ring;
  g_archiveBytes = archiveBytes;
  Request request;
  while (::read(kWorkerRequestFd, &request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
    Answer(request);
  }
  return 0;
}
