/*
 * Makes FIFOs and other paths that are not regular files, and runs work on a second thread under a
 * time limit, freeing it from a blocked FIFO open.
 */
#include "support/fifo_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

std::optional<NotRegularFiles> MakeNotRegularFiles(const std::string& fifoPath, const std::string& folderPath) {
  if (!MakeFifo(fifoPath) || !std::filesystem::create_directory(folderPath)) {
    return std::nullopt;
  }
  return NotRegularFiles{fifoPath, {fifoPath, folderPath, "/dev/zero"}};
}

bool FinishesWithoutWaitingOnFifos(const std::function<void()>& work, const std::vector<std::string>& fifos,
                                   std::chrono::milliseconds limit) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  // Taken before any FIFO is opened, so work that ends only through the help below still counts as
  // late.
  const bool inTime = done.wait_for(limit) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    // A writer that opens and closes at once lets a blocked reader through to an end of file.
    for (const std::string& fifo : fifos) {
      // Without O_NONBLOCK this open would itself block while no reader waits; with it the open
      // fails and the next round tries again.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  runner.join();
  // Rethrows what the work threw, once the thread is joined.
  done.get();
  return inTime;
}
