#pragma once

#include <cstddef>
#include <cstdint>

enum class ArchiveFormat {
  NotRar,
  Rar4,  // the block format of RAR 1.5 to 4.x
  Rar5,
};

// The longest signature; fewer bytes are enough to tell when the file is shorter.
inline constexpr std::size_t kLongestRarSignature = 8;
inline constexpr std::size_t kRar4SignatureSize = 7;
inline constexpr std::size_t kRar5SignatureSize = 8;

// Tells the format from the first bytes of a file. Self-extracting archives, whose signature
// follows a program, are not book archives and count as not RAR.
ArchiveFormat DetectArchiveFormat(const std::uint8_t* bytes, std::size_t size);
