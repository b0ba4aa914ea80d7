/*
 * Recognises a RAR archive by comparing its first bytes with two fixed signatures.
 */
#include "archive_format.h"

#include <algorithm>

namespace {

// Both signatures share six bytes and differ in the seventh, so no input matches both and the
// order of the tests does not matter.
constexpr std::uint8_t kRar4Signature[kRar4SignatureSize] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr std::uint8_t kRar5Signature[kRar5SignatureSize] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

bool StartsWith(const std::uint8_t* bytes, std::size_t size, const std::uint8_t* prefix,
                std::size_t prefixSize) {
  // The length is tested first, so short input is never read past its end.
  return size >= prefixSize && std::equal(prefix, prefix + prefixSize, bytes);
}

}  // namespace

ArchiveFormat DetectArchiveFormat(const std::uint8_t* bytes, std::size_t size) {
  if (StartsWith(bytes, size, kRar4Signature, sizeof kRar4Signature)) {
    return ArchiveFormat::Rar4;
  }
  if (StartsWith(bytes, size, kRar5Signature, sizeof kRar5Signature)) {
    return ArchiveFormat::Rar5;
  }
  return ArchiveFormat::NotRar;
}
