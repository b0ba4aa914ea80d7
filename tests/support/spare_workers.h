#pragma once

#include <sys/types.h>

#include <vector>

// The processes that this one started and that are still there, zombies too.
std::vector<pid_t> ChildProcesses();

// Whether `pid` is an archive worker started ahead of its archive that still waits for one: what
// libunrar.so keeps ready and ends at the process's exit. One that has been given an archive has
// its address space cut to that archive's and no longer counts.
bool IsWaitingSpareWorker(pid_t pid);

// Every child is a waiting spare: no worker that had an archive is left behind, once the ones
// that were killed are reaped (within seconds).
bool NoWorkerLeftButWaitingSpares();

// Whether the process is gone and reaped within seconds, as a closed archive's worker is.
bool EndsAndIsReaped(pid_t pid);
