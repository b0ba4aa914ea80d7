/*
 * Builds the byte contents that the tests store: text copied byte for byte, runs of byte values,
 * and noise from a linear congruential generator.
 */
#include "sample_entries.h"

std::vector<std::uint8_t> BytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> EveryByteValue() {
  std::vector<std::uint8_t> bytes;
  for (int value = 0; value < 256; ++value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  for (int value = 255; value >= 0; --value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed;
  for (std::uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is kept because the low bits of such a generator repeat after short cycles.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}
