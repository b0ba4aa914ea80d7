#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of RAR headers and data (polynomial 0xEDB88320). Pass the previous result as
// `crc` to continue over more bytes; start with 0.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);
