#pragma once

#include <cstdint>

// What the worker may use, set before it reads a byte of the archive.
struct WorkerLimits {
  std::uint64_t addressSpaceBytes = 0;  // for the decoders, on top of the archive's own mapping
  unsigned cpuSeconds = 0;
};

// The limits the real worker runs under; the figures behind them are in the .cpp.
WorkerLimits DecodingLimits();

// Drops everything decoding does not need: the address-space, CPU-time and descriptor limits, no
// core file, no new privileges and a system-call filter that lets through only what the readers
// and the replies use. `archiveBytes` is the size of the archive the worker maps (for a spare
// the most it may be given). False when a step failed; the worker must then not go on.
bool ConfineWorker(const WorkerLimits& limits, std::uint64_t archiveBytes, bool awaitsArchive = false);

// A confined spare's wait for its archive: the Archive request and the descriptor with it, which
// must be a regular file of at most `archiveBytes`; the address space is then cut to what that
// archive needs. Gives its size; false when anything else came.
bool ReceiveArchive(const WorkerLimits& limits, std::uint64_t& archiveBytes);
