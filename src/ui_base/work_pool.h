#pragma once

#include <functional>

// The one pool of threads beside the window's thread, for every piece of work that runs there:
// the long operations (the catalogue load, the book extraction) and the book view's layout of a
// whole text. It keeps one processor free of the program's own work for the window's thread.
int WorkPoolThreadCount();
// Queues the task; it runs as soon as a thread of the pool is free.
void RunInWorkPool(std::function<void()> task);
// Runs the task at once on a thread of the pool, one more than its count if all are busy: for
// the work that the reader waits for, which must not queue behind work done ahead (a layout).
void RunInWorkPoolNow(std::function<void()> task);
// Runs the task only when a thread of the pool is free now, and gives whether it does. Work that
// shares itself out between the threads that happen to be there asks this way, so that it never
// waits for a thread that is busy with its own other half.
bool TryRunInWorkPool(std::function<void()> task);
