#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/rar_writer.h"

// Entry contents for the writer's tests.
std::vector<std::uint8_t> BytesOf(const std::string& text);
// Every byte value from 0 to 255, rising and then falling, so that order errors show.
std::vector<std::uint8_t> EveryByteValue();
// Reproducible noise of the given size.
std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed);
