#include "crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  // zlib's CRC-32 is the same polynomial, and far faster than a byte table on long data.
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong value = crc;
  while (size > 0) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    value = ::crc32(value, bytes, piece);
    bytes += piece;
    size -= piece;
  }
  return static_cast<std::uint32_t>(value);
}
