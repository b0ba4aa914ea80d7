#include "support/rar_writer.h"

#include "unrar/crc32.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::uint8_t kMarkerBlock[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

constexpr std::uint8_t kArchiveHeaderType = 0x73;
constexpr std::uint8_t kFileHeaderType = 0x74;
constexpr std::uint8_t kEndBlockType = 0x7B;

// A file header always carries its data size, so the reader must know to skip it.
constexpr std::uint16_t kLongBlockFlag = 0x8000;
// Readers of an older version skip the end block instead of refusing it.
constexpr std::uint16_t kSkipIfUnknownFlag = 0x4000;

constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint8_t kVersionToUnpack = 20;
constexpr std::uint8_t kMethodStore = 0x30;
constexpr std::uint32_t kAttributeArchive = 0x20;
// 1998-05-11 12:00:00 in DOS form, so that equal input gives equal archives.
constexpr std::uint32_t kDosTime = ((1998 - 1980) << 25) | (5 << 21) | (11 << 16) | (12 << 11);

constexpr std::size_t kBaseHeaderSize = 7;
constexpr std::size_t kFileHeaderFixedSize = 32;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// One block header: HEAD_CRC, HEAD_TYPE, HEAD_FLAGS, HEAD_SIZE and the type's own fields. The CRC
// covers everything from HEAD_TYPE to the end of the header, not the data that may follow.
class BlockHeader {
 public:
  BlockHeader(std::uint8_t type, std::uint16_t flags, std::size_t size) {
    if (size > std::numeric_limits<std::uint16_t>::max()) {
      throw std::length_error("RAR block header longer than 65535 bytes");
    }
    m_bytes.reserve(size);
    Put16(m_bytes, 0);  // HEAD_CRC, filled in by finishInto()
    m_bytes.push_back(type);
    Put16(m_bytes, flags);
    Put16(m_bytes, static_cast<std::uint16_t>(size));
  }

  std::vector<std::uint8_t>& fields() { return m_bytes; }

  void finishInto(std::vector<std::uint8_t>& out, bool breakCrc) {
    std::uint16_t crc = static_cast<std::uint16_t>(Crc32(0, m_bytes.data() + 2, m_bytes.size() - 2));
    if (breakCrc) {
      crc = static_cast<std::uint16_t>(~crc);
    }
    m_bytes[0] = static_cast<std::uint8_t>(crc);
    m_bytes[1] = static_cast<std::uint8_t>(crc >> 8);
    out.insert(out.end(), m_bytes.begin(), m_bytes.end());
  }

 private:
  std::vector<std::uint8_t> m_bytes;
};

void AppendArchiveHeader(std::vector<std::uint8_t>& out) {
  BlockHeader header(kArchiveHeaderType, 0, kBaseHeaderSize + 6);
  Put16(header.fields(), 0);  // RESERVED1
  Put32(header.fields(), 0);  // RESERVED2
  header.finishInto(out, false);
}

void AppendFileEntry(std::vector<std::uint8_t>& out, const RarEntry& entry, bool breakHeaderCrc,
                     bool breakDataCrc) {
  // Sizes above 32 bits need the HIGH_PACK_SIZE fields, which stored book texts never do.
  if (entry.data.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("RAR entry \"" + entry.name + "\" is 4 GiB or larger");
  }
  const auto dataSize = static_cast<std::uint32_t>(entry.data.size());
  std::uint32_t dataCrc = Crc32(0, entry.data.data(), entry.data.size());
  if (breakDataCrc) {
    dataCrc = ~dataCrc;
  }

  BlockHeader header(kFileHeaderType, kLongBlockFlag, kFileHeaderFixedSize + entry.name.size());
  std::vector<std::uint8_t>& fields = header.fields();
  Put32(fields, dataSize);  // PACK_SIZE: stored, so the same as UNP_SIZE
  Put32(fields, dataSize);  // UNP_SIZE
  fields.push_back(kHostMsDos);
  Put32(fields, dataCrc);
  Put32(fields, kDosTime);
  fields.push_back(kVersionToUnpack);
  fields.push_back(kMethodStore);
  Put16(fields, static_cast<std::uint16_t>(entry.name.size()));
  Put32(fields, kAttributeArchive);
  fields.insert(fields.end(), entry.name.begin(), entry.name.end());
  header.finishInto(out, breakHeaderCrc);

  out.insert(out.end(), entry.data.begin(), entry.data.end());
}

void AppendEndBlock(std::vector<std::uint8_t>& out) {
  BlockHeader header(kEndBlockType, kSkipIfUnknownFlag, kBaseHeaderSize);
  header.finishInto(out, false);
}

}  // namespace

std::vector<std::uint8_t> WriteStoredRar(const std::vector<RarEntry>& entries,
                                         const RarWriteOptions& options) {
  std::vector<std::uint8_t> out(std::begin(kMarkerBlock), std::end(kMarkerBlock));
  AppendArchiveHeader(out);
  bool first = true;
  for (const RarEntry& entry : entries) {
    AppendFileEntry(out, entry, first && options.breakFirstHeaderCrc,
                    first && options.breakFirstDataCrc);
    first = false;
  }
  if (options.endBlock) {
    AppendEndBlock(out);
  }
  if (options.truncateAt && *options.truncateAt < out.size()) {
    out.resize(*options.truncateAt);
  }
  return out;
}
