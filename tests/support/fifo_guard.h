#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Makes a FIFO at the path; false when the file system has none.
bool MakeFifo(const std::string& path);

// What may stand where a regular file is expected: a FIFO and a folder, made at the paths given,
// and /dev/zero.
struct NotRegularFiles {
  std::string fifo;
  std::vector<std::string> paths;
};
// None when the file system has no FIFOs.
std::optional<NotRegularFiles> MakeNotRegularFiles(const std::string& fifoPath, const std::string& folderPath);

// Runs the work on a thread of its own and waits for it up to the limit. If it is still running
// then (stuck in the open of one of the FIFOs), the FIFOs are opened for writing so that it can
// go on and end, and the answer is false.
bool FinishesWithoutWaitingOnFifos(const std::function<void()>& work, const std::vector<std::string>& fifos,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5));
