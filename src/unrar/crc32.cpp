#include "crc32.h"

#include <libdeflate.h>

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  // libdeflate folds the CRC with carry-less multiplication where the processor has it: over a
  // stored book several times zlib's table-driven CRC, which was a quarter of the worker's time.
  return libdeflate_crc32(crc, data, size);
}
