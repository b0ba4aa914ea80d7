/*
 * Parses RAR 5 headers straight from the archive's bytes. ReadHeader() loads one header and
 * verifies its CRC, FieldReader then takes its fields in order, and HoldsExtraRecord() scans the
 * records at its tail. CheckRar5MainHeader() uses this for the first header alone, while
 * Rar5HeaderWalker goes from header to header, stepping over the data between them. m_end decides
 * whether the walk may continue, and a walk that has ended is not resumed.
 */
#include "rar5_headers.h"

#include <array>
#include <vector>

#include "archive_format.h"
#include "crc32.h"

namespace {

constexpr std::uint64_t kMainHeaderType = 1;
constexpr std::uint64_t kFileHeaderType = 2;
constexpr std::uint64_t kEncryptionHeaderType = 4;
constexpr std::uint64_t kEndHeaderType = 5;

constexpr std::uint64_t kHeaderFlagExtraArea = 0x01;
constexpr std::uint64_t kHeaderFlagDataArea = 0x02;
constexpr std::uint64_t kFileFlagDirectory = 0x01;
constexpr std::uint64_t kFileFlagTime = 0x02;
constexpr std::uint64_t kFileFlagCrc = 0x04;
constexpr std::uint64_t kFileEncryptionRecord = 0x01;

// A header's size field takes at most three bytes, so no header is longer than 2 MiB.
constexpr std::size_t kCrcSize = 4;
constexpr std::size_t kMaxSizeFieldBytes = 3;
constexpr std::uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
constexpr std::size_t kMaxVintBytes = 10;

// Reads the fields of one header in order; a read past its end makes every later one fail.
class FieldReader {
 public:
  FieldReader(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}

  // A variable-length integer: seven bits a byte, lowest first, the top bit on all but the last.
  std::optional<std::uint64_t> vint() {
    // The bytes 0x85 0x01 give 5 + (1 << 7) = 133. Ten bytes of seven bits are enough for any
    // 64-bit value.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kMaxVintBytes && m_at < m_size; ++i) {
      const std::uint8_t byte = m_bytes[m_at++];
      value |= static_cast<std::uint64_t>(byte & 0x7Fu) << (7 * i);
      if ((byte & 0x80u) == 0) {
        return value;
      }
    }
    // One past the end marks the reader as failed: the loop above no longer runs, and u32() and
    // text() test for m_at > m_size before they subtract.
    m_at = m_size + 1;
    return std::nullopt;
  }

  std::optional<std::uint32_t> u32() {
    if (m_at > m_size || m_size - m_at < 4) {
      m_at = m_size + 1;
      return std::nullopt;
    }
    const std::uint8_t* p = m_bytes + m_at;
    m_at += 4;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }

  std::optional<std::string> text(std::uint64_t length) {
    // The length comes from the file, so it is compared with what remains; adding it to m_at could
    // overflow and pass.
    if (m_at > m_size || length > m_size - m_at) {
      m_at = m_size + 1;
      return std::nullopt;
    }
    std::string result(reinterpret_cast<const char*>(m_bytes + m_at), static_cast<std::size_t>(length));
    m_at += static_cast<std::size_t>(length);
    return result;
  }

  std::size_t position() const { return m_at; }

 private:
  const std::uint8_t* m_bytes;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// One header as it lies in the file: its bytes from HEADER_TYPE on, checked against its CRC.
struct RawHeader {
  std::vector<std::uint8_t> body;
  std::uint64_t end = 0;  // the offset just past the header
};

// Works in two reads, since the header's length is known only after its size field. The first read
// may come back short near the end of the file, as long as it holds at least one byte after the
// CRC.
std::optional<RawHeader> ReadHeader(const ArchiveFile& file, std::uint64_t offset) {
  std::array<std::uint8_t, kCrcSize + kMaxSizeFieldBytes> start{};
  const std::size_t got = file.readAt(offset, start.data(), start.size());
  if (got <= kCrcSize) {
    return std::nullopt;
  }
  FieldReader sizeField(start.data() + kCrcSize, got - kCrcSize);
  const auto size = sizeField.vint();
  if (!size || *size == 0 || *size > kMaxHeaderSize || sizeField.position() > kMaxSizeFieldBytes) {
    return std::nullopt;
  }
  const std::size_t sizeLength = sizeField.position();
  // The CRC covers the size field as well as the header, so both are read together. With a
  // one-byte size field holding 12, this is 13 bytes, and the header ends at offset + 17.
  std::vector<std::uint8_t> covered(sizeLength + static_cast<std::size_t>(*size));
  if (file.readAt(offset + kCrcSize, covered.data(), covered.size()) != covered.size()) {
    return std::nullopt;
  }
  FieldReader crcField(start.data(), kCrcSize);
  if (Crc32(0, covered.data(), covered.size()) != crcField.u32()) {
    return std::nullopt;
  }
  RawHeader header;
  // The size field is dropped, so that body starts at the header type and its length is exactly
  // the size given.
  header.body.assign(covered.begin() + static_cast<std::ptrdiff_t>(sizeLength), covered.end());
  header.end = offset + kCrcSize + covered.size();
  return header;
}

// Whether the extra area, the last `extraSize` bytes of a header, holds a record of `type`;
// nothing when its records do not fill it exactly.
std::optional<bool> HoldsExtraRecord(const std::vector<std::uint8_t>& body, std::uint64_t extraSize,
                                     std::uint64_t type) {
  if (extraSize > body.size()) {
    return std::nullopt;
  }
  const std::size_t start = body.size() - static_cast<std::size_t>(extraSize);
  bool found = false;
  std::size_t at = start;
  // Each record is a size, then a type and its content, with the size counted from after the size
  // field. The bytes 02 01 00 are a record of type 1, and the next one starts three bytes on. An
  // empty extra area skips the loop and gives false.
  while (at < body.size()) {
    FieldReader record(body.data() + at, body.size() - at);
    const auto size = record.vint();
    // The failed read has to be tested first: it leaves position() past the end, and the
    // subtraction would wrap. A zero size is refused because a record needs at least its type.
    if (!size || *size == 0 || *size > body.size() - at - record.position()) {
      return std::nullopt;
    }
    const std::size_t recordEnd = at + record.position() + static_cast<std::size_t>(*size);
    found = found || record.vint() == type;
    at = recordEnd;
  }
  return found;
}

}  // namespace

HeaderState CheckRar5MainHeader(const ArchiveFile& file) {
  const auto header = ReadHeader(file, kRar5SignatureSize);
  if (!header) {
    return HeaderState::Damaged;
  }
  FieldReader fields(header->body.data(), header->body.size());
  // A type that cannot be read compares equal to neither constant and so ends up as Damaged.
  const auto type = fields.vint();
  if (type == kEncryptionHeaderType) {
    return HeaderState::Encrypted;
  }
  return type == kMainHeaderType ? HeaderState::Intact : HeaderState::Damaged;
}

// Keeps a reference, so the file must outlive the walker. The first header only supplies the
// starting offset here; its type is left to CheckRar5MainHeader().
Rar5HeaderWalker::Rar5HeaderWalker(const ArchiveFile& file) : m_file(file), m_offset(0) {
  if (const auto main = ReadHeader(file, kRar5SignatureSize)) {
    m_offset = main->end;
  } else {
    m_end = End::Broken;
  }
}

std::optional<Rar5FileHeader> Rar5HeaderWalker::nextFile() {
  // Every way out but a file's header ends the walk: broken unless said otherwise.
  while (m_end == End::NotYet) {
    m_end = End::Broken;
    if (m_offset == m_file.size()) {
      m_end = End::Whole;  // no end header, as some archivers leave it
      return std::nullopt;
    }
    const auto header = ReadHeader(m_file, m_offset);
    if (!header) {
      return std::nullopt;
    }
    FieldReader fields(header->body.data(), header->body.size());
    const auto type = fields.vint();
    const auto flags = fields.vint();
    if (!type || !flags) {
      return std::nullopt;
    }
    if (*type == kEndHeaderType) {
      m_end = End::Whole;
      return std::nullopt;
    }
    // The two sizes are present only when their flags are set, and in this order; reading one
    // without its flag would shift every later field.
    std::uint64_t extraSize = 0;
    if ((*flags & kHeaderFlagExtraArea) != 0) {
      const auto size = fields.vint();
      if (!size) {
        return std::nullopt;
      }
      extraSize = *size;
    }
    std::uint64_t dataSize = 0;
    if ((*flags & kHeaderFlagDataArea) != 0) {
      const auto size = fields.vint();
      if (!size) {
        return std::nullopt;
      }
      dataSize = *size;
    }
    // Without this test a huge data size could wrap the offset back to an earlier header and make
    // the walk go round for ever.
    if (dataSize > UINT64_MAX - header->end) {
      return std::nullopt;
    }
    const std::uint64_t next = header->end + dataSize;
    if (*type != kFileHeaderType) {
      m_offset = next;
      m_end = End::NotYet;
      continue;
    }
    const auto fileFlags = fields.vint();
    const auto unpackedSize = fields.vint();
    const auto attributes = fields.vint();
    if (!fileFlags || !unpackedSize || !attributes) {
      return std::nullopt;
    }
    // The time is read only to step over it, since the CRC comes right after it.
    if ((*fileFlags & kFileFlagTime) != 0 && !fields.u32()) {
      return std::nullopt;
    }
    Rar5FileHeader file;
    if ((*fileFlags & kFileFlagCrc) != 0) {
      file.dataCrc = fields.u32();
      if (!file.dataCrc) {
        return std::nullopt;
      }
    }
    const auto compression = fields.vint();
    const auto hostOS = fields.vint();
    const auto nameLength = fields.vint();
    if (!compression || !hostOS || !nameLength) {
      return std::nullopt;
    }
    const auto name = fields.text(*nameLength);
    const auto encrypted = HoldsExtraRecord(header->body, extraSize, kFileEncryptionRecord);
    // The name has to end before the extra area begins, or the same bytes would be read as both.
    // Testing name first keeps the subtraction from wrapping after a failed read.
    if (!name || !encrypted || extraSize > header->body.size() - fields.position()) {
      return std::nullopt;
    }
    // Moved on before the folder test, so that a folder is stepped over like any other header and
    // the next call starts after this file's data.
    m_offset = next;
    m_end = End::NotYet;
    if ((*fileFlags & kFileFlagDirectory) != 0) {
      continue;
    }
    file.name = *name;
    file.encrypted = *encrypted;
    file.packSize = dataSize;
    file.hostOS = static_cast<std::uint32_t>(*hostOS);
    // The method is in bits 7 to 9: a compression field of 0x180 gives 3, reported as 0x33.
    file.method = 0x30u + static_cast<std::uint32_t>((*compression >> 7) & 0x7u);
    file.fileAttr = static_cast<std::uint32_t>(*attributes);
    return file;
  }
  return std::nullopt;
}
