#pragma once

#include <cstdint>

// An SQLite file system over the usual one whose writes fail with SQLITE_FULL once a budget of
// bytes is spent: a disk that fills up, where no small file system can be mounted.
inline constexpr const char* kFullDiskVfs = "pagorin-full-disk";

void RegisterFullDiskVfs();
// The bytes that may still be written; a negative budget has no limit.
void SetWriteBudget(std::int64_t bytes);
