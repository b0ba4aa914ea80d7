#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// MD5 over data that arrives in pieces, for comparing unpacked archives with published digests.
class Md5 {
 public:
  Md5();
  void update(const void* data, std::size_t size);
  // The digest as 32 lower-case hex digits. Ends the computation: update() must not follow.
  std::string hexDigest();

 private:
  void transform(const std::uint8_t* block);

  std::array<std::uint32_t, 4> m_state;
  std::array<std::uint8_t, 64> m_buffer{};
  std::uint64_t m_length = 0;  // bytes so far
};
