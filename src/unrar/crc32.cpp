#include "crc32.h"

#include <immintrin.h>
#include <libdeflate.h>

#include <cstring>

namespace {

// Fold constants of the reflected polynomial for a distance of D bits, as carry-less
// multiplication wants them: the remainders of x^(D+32) and x^(D-32) modulo the polynomial,
// bit-reflected and shifted left by one, for a 128-bit piece's low and high halves.
constexpr std::uint64_t FoldConstant(unsigned exponent) {
  std::uint64_t remainder = 1;
  for (unsigned i = 0; i < exponent; ++i) {
    remainder <<= 1;
    if ((remainder >> 32) != 0) {
      remainder ^= 0x104C11DB7u;
    }
  }
  std::uint64_t reflected = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    reflected |= ((remainder >> bit) & 1u) << (31 - bit);
  }
  return reflected << 1;
}

struct Fold {
  std::uint64_t low;
  std::uint64_t high;
};
constexpr Fold FoldBy(unsigned bits) { return Fold{FoldConstant(bits + 32), FoldConstant(bits - 32)}; }

constexpr Fold kBy2048 = FoldBy(2048);
constexpr Fold kBy512 = FoldBy(512);
constexpr Fold kBy384 = FoldBy(384);
constexpr Fold kBy256 = FoldBy(256);
constexpr Fold kBy128 = FoldBy(128);

// Below this, setting up the wide registers costs more than it saves.
constexpr std::size_t kWideMinimum = 1024;

// The constants in every 128-bit lane.
__attribute__((target("avx512f"))) __m512i Lanes(const Fold& by) {
  const auto low = static_cast<long long>(by.low);
  const auto high = static_cast<long long>(by.high);
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

__attribute__((target("avx512f,vpclmulqdq,pclmul"))) __m512i Fold512(__m512i value, __m512i by) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(value, by, 0x00), _mm512_clmulepi64_epi128(value, by, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) __m128i Fold128(__m128i value, const Fold& by) {
  const __m128i constants = _mm_set_epi64x(static_cast<long long>(by.high), static_cast<long long>(by.low));
  return _mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x00), _mm_clmulepi64_si128(value, constants, 0x11));
}

// 256 bytes at a time in four 512-bit registers of four 128-bit lanes each, folded forward by
// carry-less multiplication, then down to 128 bits, whose CRC from a zero state is the CRC of
// everything folded. Gives the CRC of the first `whole` bytes (a multiple of 256, at least 512).
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) std::uint32_t WideCrc32(std::uint32_t crc,
                                                                                 const std::uint8_t* bytes,
                                                                                 std::size_t whole) {
  const __m512i by2048 = Lanes(kBy2048);
  const __m512i by512 = Lanes(kBy512);
  __m512i x0 = _mm512_loadu_si512(bytes);
  __m512i x1 = _mm512_loadu_si512(bytes + 64);
  __m512i x2 = _mm512_loadu_si512(bytes + 128);
  __m512i x3 = _mm512_loadu_si512(bytes + 192);
  // The state enters as the first four bytes' complement, as the byte-wise CRC starts.
  x0 = _mm512_xor_si512(x0, _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  for (std::size_t at = 256; at < whole; at += 256) {
    x0 = _mm512_xor_si512(Fold512(x0, by2048), _mm512_loadu_si512(bytes + at));
    x1 = _mm512_xor_si512(Fold512(x1, by2048), _mm512_loadu_si512(bytes + at + 64));
    x2 = _mm512_xor_si512(Fold512(x2, by2048), _mm512_loadu_si512(bytes + at + 128));
    x3 = _mm512_xor_si512(Fold512(x3, by2048), _mm512_loadu_si512(bytes + at + 192));
  }
  x1 = _mm512_xor_si512(x1, Fold512(x0, by512));
  x2 = _mm512_xor_si512(x2, Fold512(x1, by512));
  x3 = _mm512_xor_si512(x3, Fold512(x2, by512));
  alignas(64) std::uint8_t lanes[64];
  _mm512_store_si512(lanes, x3);
  const auto lane = [&lanes](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 16 * i)); };
  __m128i last = lane(3);
  last = _mm_xor_si128(last, Fold128(lane(0), kBy384));
  last = _mm_xor_si128(last, Fold128(lane(1), kBy256));
  last = _mm_xor_si128(last, Fold128(lane(2), kBy128));
  alignas(16) std::uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), last);
  // From a zero state: libdeflate's complements on the way in and out.
  return libdeflate_crc32(0xFFFFFFFFu, folded, sizeof folded);
}

bool HasWideCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
  return has;
}

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // libdeflate (1.14) folds 128 bits at a time; where the processor multiplies carry-less on
  // 512-bit registers, four of them at once go three times as fast over a stored book.
  if (size >= kWideMinimum && HasWideCarrylessMultiply()) {
    const std::size_t whole = size & ~std::size_t{255};
    crc = WideCrc32(crc, bytes, whole);
    bytes += whole;
    size -= whole;
  }
  return libdeflate_crc32(crc, bytes, size);
}
