#include "rar5_headers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive_file.h"
#include "archive_format.h"
#include "crc32.h"

namespace {

constexpr std::uint64_t kMainHeaderType = 1;
constexpr std::uint64_t kEncryptionHeaderType = 4;

// A header's size field takes at most three bytes; a main header has no reason to be large.
constexpr std::size_t kMaxSizeFieldBytes = 3;
constexpr std::uint64_t kMaxMainHeaderSize = 64 * 1024;
constexpr std::size_t kMaxVintBytes = 10;

struct Vint {
  std::uint64_t value = 0;
  std::size_t length = 0;
};

// A variable-length integer: seven bits a byte, lowest first, the top bit set on all but the last.
std::optional<Vint> ReadVint(const std::uint8_t* bytes, std::size_t size, std::size_t limit) {
  Vint result;
  for (std::size_t i = 0; i < size && i < limit; ++i) {
    result.value |= static_cast<std::uint64_t>(bytes[i] & 0x7Fu) << (7 * i);
    if ((bytes[i] & 0x80u) == 0) {
      result.length = i + 1;
      return result;
    }
  }
  return std::nullopt;
}

}  // namespace

HeaderState CheckRar5MainHeader(const ArchiveFile& file) {
  // HEADER_CRC32, then HEADER_SIZE, then HEADER_SIZE bytes starting with HEADER_TYPE.
  std::array<std::uint8_t, 4 + kMaxSizeFieldBytes> start{};
  const std::size_t got = file.readAt(kRar5SignatureSize, start.data(), start.size());
  const auto size = ReadVint(start.data() + 4, got < 4 ? 0 : got - 4, kMaxSizeFieldBytes);
  if (!size || size->value == 0 || size->value > kMaxMainHeaderSize) {
    return HeaderState::Damaged;
  }
  std::vector<std::uint8_t> covered(size->length + size->value);
  if (file.readAt(kRar5SignatureSize + 4, covered.data(), covered.size()) != covered.size()) {
    return HeaderState::Damaged;
  }
  const std::uint32_t stored = static_cast<std::uint32_t>(start[0]) | (start[1] << 8) |
                               (start[2] << 16) | (static_cast<std::uint32_t>(start[3]) << 24);
  if (Crc32(0, covered.data(), covered.size()) != stored) {
    return HeaderState::Damaged;
  }
  const auto type = ReadVint(covered.data() + size->length, size->value, kMaxVintBytes);
  if (!type) {
    return HeaderState::Damaged;
  }
  if (type->value == kEncryptionHeaderType) {
    return HeaderState::Encrypted;
  }
  return type->value == kMainHeaderType ? HeaderState::Intact : HeaderState::Damaged;
}
