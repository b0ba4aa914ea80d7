#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive_entry_info.h"
#include "archive_reader.h"

// What libunrar.so and its worker say to each other. The library asks over a socket with
// fixed-size requests; the worker answers over a pipe with replies of a kind and a size followed
// by that many bytes. The data of a tested file goes through a ring of slots in memory that both
// map: the worker fills a slot and names it in a Data reply, the library hands it to the
// callback and gives it back with a Released request. Both ends run on the same machine from the
// same build, so numbers travel in the machine's own byte order.

// The worker's descriptors, as it finds them when it starts (0 to 2 are /dev/null).
inline constexpr int kWorkerArchiveFd = 3;
inline constexpr int kWorkerRequestFd = 4;
inline constexpr int kWorkerReplyFd = 5;
inline constexpr int kWorkerRingFd = 6;
inline constexpr int kWorkerLastFd = kWorkerRingFd;

// Each slot holds one piece as the reader made it. Measured: more slots let the worker decode
// further past a stop for nothing, fewer make it wait for the library; 16 was fastest.
inline constexpr std::size_t kRingSlots = 16;
inline constexpr std::size_t kRingSlotBytes = kUnpackChunkSize;
inline constexpr std::size_t kRingBytes = kRingSlots * kRingSlotBytes;

// A spare worker is started before its archive is known, with this as its second argument; once
// confined it says Ready and waits for an Archive request that carries the archive's descriptor. It takes an
// archive of at most kMostSpareArchiveBytes, the most a book's copy may hold.
inline constexpr const char* kWorkerSpareArgument = "spare";
inline constexpr std::uint64_t kMostSpareArchiveBytes = std::uint64_t{64} << 20;

// The worker's exit status when an allocation failed: its address-space limit was reached.
inline constexpr int kWorkerOutOfMemoryStatus = 86;

enum class RequestKind : std::uint32_t {
  Open = 1,        // argument: the open mode; `wantData` (kOpenTestsFirstFile) reads ahead
  ReadHeader = 2,
  Process = 3,     // argument: the operation; `wantData` asks for the data
  Stop = 4,        // sent while a file is tested: no more data is wanted
  Released = 5,    // argument: how many more slots, in ring order, the library is done with
  Archive = 6,     // a spare's first: the archive's descriptor comes with it (SCM_RIGHTS)
};

struct Request {
  RequestKind kind{};
  std::int32_t argument = 0;
  std::uint32_t wantData = 0;
};

// An Open that reads ahead: once the archive is open (and not for a listing), the worker reads
// the first header and tests its file with the data, its replies following Opened unasked, as if
// ReadHeader and Process had come. A small book then takes one exchange instead of three.
inline constexpr std::uint32_t kOpenTestsFirstFile = 1;

enum class ReplyKind : std::uint32_t {
  Opened = 1,     // the open result
  Header = 2,     // the header result, then the file's header when it is ERAR_SUCCESS
  Data = 3,       // a piece of the file being tested: a DataReply
  Processed = 4,  // the result of processing the file
  Ready = 5,      // a spare's first, with nothing after it: confined, it waits for its archive
  Stored = 6,     // instead of the Data and the result of a test: a StoredReply
};

struct ReplyHead {
  ReplyKind kind{};
  std::uint32_t size = 0;  // of what follows
};

struct DataReply {
  std::uint32_t slot = 0;
  std::uint32_t size = 0;
};

// The file being tested is stored as it is, at this range of the archive: the library reads it
// from its own descriptor of the archive and checks it against the header's CRC itself, which is
// one copy instead of two and no wake-ups. The test's result is the library's.
struct StoredReply {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Names longer than this are cut by the worker: the header record holds far less anyway.
inline constexpr std::size_t kMostNameBytes = 4096;
// The largest reply of any kind: a header with the longest name.
inline constexpr std::size_t kMostReplyBytes = 128 + kMostNameBytes;

// One request with one descriptor beside it (SCM_RIGHTS), as a spare is given its archive: the
// record for sendmsg() or recvmsg(). It points into itself, so it stays where it was made.
class DescriptorMessage {
 public:
  explicit DescriptorMessage(Request& request);
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  msghdr* header() { return &m_message; }
  // Before sending: the descriptor that goes with the request.
  void attach(int fd);
  // After receiving: the one descriptor that came whole, or -1.
  int received() const;

 private:
  iovec m_bytes{};
  alignas(cmsghdr) char m_control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m_message{};
};

// A header reply's bytes after its head.
std::vector<std::uint8_t> EncodeHeaderReply(int result, const ArchiveEntryInfo& entry);
// Gives nothing when the bytes are not what a worker sends: a result outside the API's codes, a
// size that does not match, a name that is too long.
struct HeaderReply {
  int result = 0;
  ArchiveEntryInfo entry;
};
std::optional<HeaderReply> DecodeHeaderReply(const std::uint8_t* bytes, std::size_t size);

// A result reply (Opened, Processed) holds one code.
std::optional<int> DecodeResultReply(const std::uint8_t* bytes, std::size_t size);

// Whether `code` is one of the API's result codes.
bool IsApiResult(int code);
