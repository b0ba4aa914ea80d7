#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Makes a FIFO at the path; false when the file system has none.
bool MakeFifo(const std::string& path);

// Runs the work on a thread of its own and waits for it up to the limit. If it is still running
// then (stuck in the open of one of the FIFOs), the FIFOs are opened for writing so that it can
// go on and end, and the answer is false.
bool FinishesWithoutWaitingOnFifos(const std::function<void()>& work, const std::vector<std::string>& fifos,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5));
