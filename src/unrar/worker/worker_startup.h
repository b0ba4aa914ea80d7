#pragma once

#include <cstdint>

// All that a worker does before its first request, from its arguments (the library's process id,
// then kWorkerSpareArgument for a spare): end with the library that started it, make sure it
// holds the descriptors it is meant to, confine itself and, as a spare, take its archive. Gives
// the archive's size and the ring, mapped for writing and populated before a spare says it is
// ready; or false when the worker must end at once.
bool StartWorker(int argc, char** argv, std::uint64_t& archiveBytes, unsigned char*& ring);
