/*
 * Turns the replies between worker and library into bytes and back, and wraps a request so that a
 * descriptor can travel with it. A header reply is a 32-bit result, followed on success by a fixed
 * record of numbers and then the name's bytes without a terminator. Encoding and decoding share
 * that record, so a change to its layout changes both ends at once. Decoding takes nothing on
 * trust: a code outside the API's or a size that is not exact gives no value.
 */
#include "worker_protocol.h"

#include <algorithm>
#include <cstring>

#include "unrar_api.h"

namespace {

// The fixed part of a header reply: the result and, on success, the entry's numbers.
struct EntryNumbers {
  std::uint64_t packSize;
  std::uint64_t unpSize;
  std::uint32_t flags;
  std::uint32_t hostOS;
  std::uint32_t fileCRC;
  std::uint32_t fileTime;
  std::uint32_t unpVer;
  std::uint32_t method;
  std::uint32_t fileAttr;
  std::uint32_t encrypted;
  std::uint32_t nameSize;
};

constexpr std::size_t kResultSize = sizeof(std::int32_t);
// With 8-byte alignment the record is 52 bytes of fields padded to 56, so the longest reply is 4 +
// 56 + 4096 = 4156 bytes, within the limit of 4224.
static_assert(kResultSize + sizeof(EntryNumbers) + kMostNameBytes <= kMostReplyBytes);

}  // namespace

DescriptorMessage::DescriptorMessage(Request& request) : m_bytes{&request, sizeof request} {
  m_message.msg_iov = &m_bytes;
  m_message.msg_iovlen = 1;
  m_message.msg_control = m_control;
  // The buffer's capacity for now; recvmsg() replaces it with the length that arrived, which
  // received() relies on.
  m_message.msg_controllen = sizeof m_control;
}

void DescriptorMessage::attach(int fd) {
  cmsghdr* header = CMSG_FIRSTHDR(&m_message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
}

int DescriptorMessage::received() const {
  const cmsghdr* header = CMSG_FIRSTHDR(&m_message);
  int fd = -1;
  // Exactly one descriptor counts: truncated control data, another type of message or a different
  // length all leave -1.
  if ((m_message.msg_flags & MSG_CTRUNC) == 0 && header != nullptr && header->cmsg_level == SOL_SOCKET &&
      header->cmsg_type == SCM_RIGHTS && header->cmsg_len == CMSG_LEN(sizeof(int))) {
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  }
  return fd;
}

bool IsApiResult(int code) {
  // Success stands apart from the run of error codes, so a number in the gap between them is
  // refused.
  return code == ERAR_SUCCESS || (code >= ERAR_END_ARCHIVE && code <= ERAR_MISSING_PASSWORD);
}

std::vector<std::uint8_t> EncodeHeaderReply(int result, const ArchiveEntryInfo& entry) {
  const auto code = static_cast<std::int32_t>(result);
  std::vector<std::uint8_t> bytes(kResultSize);
  std::memcpy(bytes.data(), &code, kResultSize);
  if (result != ERAR_SUCCESS) {
    return bytes;
  }
  // The cut length is also the one recorded, so the decoder's size check still holds for a
  // shortened name.
  const std::size_t nameSize = std::min(entry.name.size(), kMostNameBytes);
  const EntryNumbers numbers{entry.packSize, entry.unpSize,  entry.flags,  entry.hostOS,
                             entry.fileCRC,  entry.fileTime, entry.unpVer, entry.method,
                             entry.fileAttr, entry.encrypted ? 1u : 0u,
                             static_cast<std::uint32_t>(nameSize)};
  bytes.resize(kResultSize + sizeof numbers + nameSize);
  std::memcpy(bytes.data() + kResultSize, &numbers, sizeof numbers);
  std::memcpy(bytes.data() + kResultSize + sizeof numbers, entry.name.data(), nameSize);
  return bytes;
}

std::optional<HeaderReply> DecodeHeaderReply(const std::uint8_t* bytes, std::size_t size) {
  if (size < kResultSize) {
    return std::nullopt;
  }
  std::int32_t code = 0;
  std::memcpy(&code, bytes, kResultSize);
  HeaderReply reply;
  reply.result = code;
  if (!IsApiResult(code)) {
    return std::nullopt;
  }
  if (code != ERAR_SUCCESS) {
    // A failure carries no entry, so even one byte after the code makes the reply invalid.
    return size == kResultSize ? std::optional<HeaderReply>(reply) : std::nullopt;
  }
  EntryNumbers numbers{};
  if (size < kResultSize + sizeof numbers) {
    return std::nullopt;
  }
  // Copied rather than cast, as the record starts 4 bytes in, where its 64-bit fields may be
  // misaligned.
  std::memcpy(&numbers, bytes + kResultSize, sizeof numbers);
  // With a 56-byte record, a 5-byte name needs exactly 4 + 56 + 5 = 65 bytes; 64 or 66 are
  // refused.
  if (numbers.nameSize > kMostNameBytes || size != kResultSize + sizeof numbers + numbers.nameSize ||
      numbers.encrypted > 1) {
    return std::nullopt;
  }
  ArchiveEntryInfo& entry = reply.entry;
  entry.packSize = numbers.packSize;
  entry.unpSize = numbers.unpSize;
  entry.flags = numbers.flags;
  entry.hostOS = numbers.hostOS;
  entry.fileCRC = numbers.fileCRC;
  entry.fileTime = numbers.fileTime;
  entry.unpVer = numbers.unpVer;
  entry.method = numbers.method;
  entry.fileAttr = numbers.fileAttr;
  entry.encrypted = numbers.encrypted != 0;
  entry.name.assign(reinterpret_cast<const char*>(bytes) + kResultSize + sizeof numbers, numbers.nameSize);
  return reply;
}

std::optional<int> DecodeResultReply(const std::uint8_t* bytes, std::size_t size) {
  if (size != kResultSize) {
    return std::nullopt;
  }
  std::int32_t code = 0;
  std::memcpy(&code, bytes, kResultSize);
  if (!IsApiResult(code)) {
    return std::nullopt;
  }
  return code;
}
