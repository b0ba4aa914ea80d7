/*
 * Builds a RAR 5 archive in memory: the signature, a main header, one header with its data for
 * each entry, and an end header. The fields of a header are first gathered into a body of their
 * own, because the size and CRC that stand before them depend on the finished bytes. The data
 * follows its header unchanged, as nothing is compressed or encrypted here. A broken data CRC is
 * put in before the header CRC is taken, so that header still checks out and only the data fails.
 */
#include "rar5_writer.h"

#include "crc32.h"

namespace {

// Seven bits go into each byte, lowest first, and the top bit says that another byte follows. 300
// becomes 0xAC 0x02: the low seven bits 0x2C with the top bit set, then 300 >> 7 = 2. Zero still
// gives one byte.
void PutVint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Shifting puts the lowest byte first whatever the byte order of the host.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// HEADER_CRC32 over HEADER_SIZE and the header, then the header, then its data area.
void AppendHeader(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body,
                  const std::vector<std::uint8_t>& data, bool breakCrc) {
  std::vector<std::uint8_t> covered;
  // The size counts the body alone, without the CRC and without its own bytes, yet the CRC covers
  // it too.
  PutVint(covered, body.size());
  covered.insert(covered.end(), body.begin(), body.end());
  std::uint32_t crc = Crc32(0, covered.data(), covered.size());
  // Inverting every bit gives a value that is certain to differ from the right one.
  Put32(out, breakCrc ? ~crc : crc);
  out.insert(out.end(), covered.begin(), covered.end());
  out.insert(out.end(), data.begin(), data.end());
}

// A file encryption record: its size, type 1, version 0 (AES-256), no flags, the key derivation's
// log2 count, a 16-byte salt and a 16-byte initialisation vector.
std::vector<std::uint8_t> EncryptionRecord() {
  std::vector<std::uint8_t> fields = {0x01, 0x00, 0x00, 15};
  for (std::uint8_t i = 0; i < 32; ++i) {
    fields.push_back(static_cast<std::uint8_t>(0xA0 + i));
  }
  std::vector<std::uint8_t> record;
  PutVint(record, fields.size());
  record.insert(record.end(), fields.begin(), fields.end());
  return record;
}

std::vector<std::uint8_t> FileHeader(const Rar5Entry& entry) {
  constexpr std::uint64_t kFileType = 2;
  constexpr std::uint64_t kServiceType = 3;
  constexpr std::uint64_t kExtraArea = 0x01;
  constexpr std::uint64_t kDataArea = 0x02;
  constexpr std::uint64_t kFolder = 0x01;
  constexpr std::uint64_t kCrcPresent = 0x04;
  const std::vector<std::uint8_t> extra = entry.encrypted ? EncryptionRecord() : std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> body;
  PutVint(body, entry.kind == Rar5Entry::Kind::Service ? kServiceType : kFileType);
  PutVint(body, extra.empty() ? kDataArea : kDataArea | kExtraArea);
  // The size of the extra area is present only when its flag is set; written without the flag, it
  // would be read as the data size.
  if (!extra.empty()) {
    PutVint(body, extra.size());
  }
  PutVint(body, entry.data.size());
  std::uint64_t fileFlags = entry.withCrc ? kCrcPresent : 0;
  if (entry.kind == Rar5Entry::Kind::Folder) {
    fileFlags |= kFolder;
  }
  PutVint(body, fileFlags);
  // The unpacked size equals the packed size above, since the data is stored.
  PutVint(body, entry.data.size());
  PutVint(body, entry.kind == Rar5Entry::Kind::Folder ? 0x10 : 0x20);  // attributes
  if (entry.withCrc) {
    const std::uint32_t crc = Crc32(0, entry.data.data(), entry.data.size());
    Put32(body, entry.breakDataCrc ? ~crc : crc);
  }
  PutVint(body, 0);  // compression: version 0, stored
  PutVint(body, 0);  // host: Windows
  PutVint(body, entry.name.size());
  body.insert(body.end(), entry.name.begin(), entry.name.end());
  body.insert(body.end(), extra.begin(), extra.end());
  return body;
}

}  // namespace

std::vector<std::uint8_t> WriteStoredRar5(const std::vector<Rar5Entry>& entries) {
  std::vector<std::uint8_t> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
  AppendHeader(out, {1, 0, 0}, {}, false);  // main header: type, flags, archive flags
  for (const Rar5Entry& entry : entries) {
    AppendHeader(out, FileHeader(entry), entry.data, entry.breakHeaderCrc);
  }
  AppendHeader(out, {5, 0, 0}, {}, false);  // end of archive
  return out;
}
