#include "rar4_headers.h"

#include <array>
#include <vector>

#include "archive_file.h"
#include "archive_format.h"
#include "crc32.h"

namespace {

constexpr std::uint8_t kMainHeaderType = 0x73;
constexpr std::uint8_t kFileHeaderType = 0x74;

constexpr std::size_t kBaseHeaderSize = 7;        // HEAD_CRC, HEAD_TYPE, HEAD_FLAGS, HEAD_SIZE
constexpr std::size_t kMainHeaderFixedSize = 13;  // plus RESERVED1 and RESERVED2
constexpr std::size_t kFileHeaderFixedSize = 32;  // up to and including FILE_ATTR
constexpr std::size_t kHighSizeFieldsSize = 8;

constexpr std::uint16_t kMainFlagEncryptedHeaders = 0x0080;
constexpr std::uint16_t kFileFlagLarge = 0x0100;
constexpr std::uint16_t kFileFlagUnicodeName = 0x0200;

std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(Get16(p)) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16);
}

// HEAD_CRC is the low half of the CRC-32 from HEAD_TYPE on. Archivers of the RAR 2 era left an
// embedded comment out of it and covered only the fixed fields, so either span is accepted.
bool HeaderCrcMatches(const std::uint8_t* block, std::size_t size, std::size_t fixedSize) {
  const std::uint16_t stored = Get16(block);
  const auto whole = static_cast<std::uint16_t>(Crc32(0, block + 2, size - 2));
  if (whole == stored) {
    return true;
  }
  return fixedSize < size && static_cast<std::uint16_t>(Crc32(0, block + 2, fixedSize - 2)) == stored;
}

// Reads the whole block at `offset` as its HEAD_SIZE gives it, or nothing when it is cut short.
std::optional<std::vector<std::uint8_t>> ReadBlock(const ArchiveFile& file, std::uint64_t offset) {
  std::array<std::uint8_t, kBaseHeaderSize> base{};
  if (file.readAt(offset, base.data(), base.size()) != base.size()) {
    return std::nullopt;
  }
  const std::size_t size = Get16(base.data() + 5);
  if (size < kBaseHeaderSize) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> block(size);
  if (file.readAt(offset, block.data(), block.size()) != block.size()) {
    return std::nullopt;
  }
  return block;
}

}  // namespace

HeaderState CheckRar4MainHeader(const ArchiveFile& file) {
  const auto block = ReadBlock(file, kRar4SignatureSize);
  if (!block || block->size() < kMainHeaderFixedSize || (*block)[2] != kMainHeaderType ||
      !HeaderCrcMatches(block->data(), block->size(), kMainHeaderFixedSize)) {
    return HeaderState::Damaged;
  }
  if ((Get16(block->data() + 3) & kMainFlagEncryptedHeaders) != 0) {
    return HeaderState::Encrypted;
  }
  return HeaderState::Intact;
}

std::optional<ArchiveEntryInfo> ParseRar4FileHeader(const std::uint8_t* block, std::size_t size) {
  if (size < kFileHeaderFixedSize || block[2] != kFileHeaderType || Get16(block + 5) != size) {
    return std::nullopt;
  }
  const std::uint16_t flags = Get16(block + 3);
  const std::size_t nameOffset =
      kFileHeaderFixedSize + ((flags & kFileFlagLarge) != 0 ? kHighSizeFieldsSize : 0);
  const std::size_t nameSize = Get16(block + 26);
  if (nameOffset + nameSize > size || !HeaderCrcMatches(block, size, nameOffset + nameSize)) {
    return std::nullopt;
  }

  ArchiveEntryInfo entry;
  entry.flags = flags;
  entry.packSize = Get32(block + 7);
  entry.unpSize = Get32(block + 11);
  entry.hostOS = block[15];
  entry.fileCRC = Get32(block + 16);
  entry.fileTime = Get32(block + 20);
  entry.unpVer = block[24];
  entry.method = block[25];
  entry.fileAttr = Get32(block + 28);
  if ((flags & kFileFlagLarge) != 0) {
    entry.packSize |= static_cast<std::uint64_t>(Get32(block + 32)) << 32;
    entry.unpSize |= static_cast<std::uint64_t>(Get32(block + 36)) << 32;
  }
  const auto* name = reinterpret_cast<const char*>(block + nameOffset);
  entry.name.assign(name, nameSize);
  if ((flags & kFileFlagUnicodeName) != 0) {
    // The OEM name comes first; the encoded Unicode form after a NUL is not needed.
    entry.name.resize(entry.name.find('\0') == std::string::npos ? nameSize : entry.name.find('\0'));
  }
  entry.encrypted = (flags & kEntryFlagEncrypted) != 0;
  return entry;
}

std::optional<ArchiveEntryInfo> ReadRar4FileHeader(const ArchiveFile& file, std::uint64_t offset,
                                                   std::uint64_t* dataOffset) {
  const auto block = ReadBlock(file, offset);
  if (!block) {
    return std::nullopt;
  }
  if (dataOffset != nullptr) {
    *dataOffset = offset + block->size();
  }
  return ParseRar4FileHeader(block->data(), block->size());
}
