/*
 * Packs a calendar time into 32 bits, clamping at both ends so that the year, stored from 1980 in
 * seven bits, cannot wrap.
 */
#include "dos_time.h"

std::uint32_t ToDosTime(std::time_t time) {
  constexpr std::uint32_t kEarliest = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr || local.tm_year < 80) {
    return kEarliest;
  }
  if (local.tm_year > 80 + 127) {
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  }
  // Seconds are halved to fit five bits: 31 is stored as 15.
  return (static_cast<std::uint32_t>(local.tm_year - 80) << 25) |
         (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<std::uint32_t>(local.tm_mday) << 16) |
         (static_cast<std::uint32_t>(local.tm_hour) << 11) |
         (static_cast<std::uint32_t>(local.tm_min) << 5) |
         static_cast<std::uint32_t>(local.tm_sec / 2);
}
