#pragma once

#include <cstdint>
#include <ctime>

// A time as MS-DOS stores it (local time, two-second steps, years 1980 to 2107); earlier times
// give 1980-01-01 00:00, later ones the last representable moment.
std::uint32_t ToDosTime(std::time_t time);
