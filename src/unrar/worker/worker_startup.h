#pragma once

#include <cstdint>

// What every worker does first, before it looks at the archive: end with the library that started
// it, and make sure it holds the descriptors it is meant to. Gives the archive's size, or nothing
// when the worker must end at once.
bool PrepareWorker(const char* parentPid, std::uint64_t& archiveBytes);
