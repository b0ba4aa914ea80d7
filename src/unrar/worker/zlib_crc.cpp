// zlib's CRC-32 for the readers that call it (unarr checks every file with it), done by the
// readers' own Crc32: zlib 1.2.13 has no carry-less multiplication on x86 and took an eighth of
// a compressed book's decoding. Defined in the worker executable, it takes the place of the
// shared zlib's for every library the worker loads.
#include <zlib.h>

#include "crc32.h"

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  // zlib's own answer for no buffer: the value a CRC starts from.
  if (buf == Z_NULL) {
    return 0;
  }
  return Crc32(static_cast<std::uint32_t>(crc), buf, len);
}
