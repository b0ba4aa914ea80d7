#pragma once

#include <cstddef>

#include "support/rar_writer.h"

// The writer's options one at a time, for the case tables of its tests.
RarWriteOptions WithBadFirstHeaderCrc();
RarWriteOptions WithBadFirstDataCrc();
RarWriteOptions TruncatedAt(std::size_t size);
RarWriteOptions WithoutEndBlock();
