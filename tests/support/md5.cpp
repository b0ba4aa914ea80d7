/*
 * Computes an MD5 digest from data fed in pieces of any size. update() gathers bytes in a 64-byte
 * buffer, and transform() mixes each full block into the four-word state. hexDigest() sends the
 * padding through update() as well, then prints the state, which is why nothing may be added
 * afterwards.
 */
#include "support/md5.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// K[i] = floor(2^32 * |sin(i + 1)|).
std::array<std::uint32_t, 64> MakeConstants() {
  std::array<std::uint32_t, 64> constants{};
  for (std::size_t i = 0; i < constants.size(); ++i) {
    constants[i] = static_cast<std::uint32_t>(
        std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
  }
  return constants;
}

// The count must lie between 1 and 31, since a shift by 32 is undefined; kShift stays within 4 to
// 23.
std::uint32_t RotateLeft(std::uint32_t value, std::uint32_t count) {
  return (value << count) | (value >> (32 - count));
}

}  // namespace

Md5::Md5() : m_state{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u} {}

void Md5::update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t used = static_cast<std::size_t>(m_length % 64);
  m_length += size;
  while (size > 0) {
    // With 6 bytes already buffered, a call with 100 takes 58 to fill the block, transforms it,
    // and leaves 42 for later.
    const std::size_t take = size < 64 - used ? size : 64 - used;
    std::memcpy(m_buffer.data() + used, bytes, take);
    used += take;
    bytes += take;
    size -= take;
    if (used == 64) {
      transform(m_buffer.data());
      used = 0;
    }
  }
}

std::string Md5::hexDigest() {
  // Taken before the padding, because update() adds the padding to m_length too.
  const std::uint64_t bits = m_length * 8;
  const std::uint8_t one = 0x80;
  update(&one, 1);
  const std::uint8_t zero = 0;
  // Zeros up to 56 leave exactly 8 bytes of the block for the length. A 3-byte message gets 52 of
  // them; a 56-byte one gets 63 and spills into a second block.
  while (m_length % 64 != 56) {
    update(&zero, 1);
  }
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) {
    length[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  update(length, sizeof length);

  static const char kHex[] = "0123456789abcdef";
  std::string digest;
  for (const std::uint32_t word : m_state) {
    for (int i = 0; i < 4; ++i) {
      // Low byte first: a word 0x67452301 prints as 01234567.
      const auto byte = static_cast<std::uint8_t>(word >> (8 * i));
      digest += kHex[byte >> 4];
      digest += kHex[byte & 0x0F];
    }
  }
  return digest;
}

void Md5::transform(const std::uint8_t* block) {
  static const std::array<std::uint32_t, 64> kConstants = MakeConstants();
  std::uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    // Put together byte by byte, low byte first, so the host's byte order does not matter.
    words[i] = static_cast<std::uint32_t>(block[4 * i]) |
               (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
               (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  }
  std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (std::uint32_t i = 0; i < 64; ++i) {
    std::uint32_t f;
    std::uint32_t g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round visits all 16 words in its own order; this one starts 1, 6, 11, 0.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const std::uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kConstants[i] + words[g], kShift[i]);
    a = next;
  }
  // Adding to the old state, not replacing it, chains this block to those before.
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}
