// A worker that dies, hangs, exhausts its memory or talks nonsense: the stand-in worker fails in
// each way for real, and every call gives the API's error code in bounded time, leaves no
// process behind and leaves the handle giving errors only.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "unrar_api.h"
#include "worker_archive.h"

namespace {

using namespace std::chrono_literals;

// Long enough for a stand-in to start on a busy machine.
constexpr std::chrono::milliseconds kTestStallPeriod = 1000ms;
// Far above the stall period, far below anything a test runner would wait for.
constexpr std::chrono::seconds kBound = 20s;

std::string StandInWorker() {
  const char* binDir = std::getenv("PAGORIN_BIN_DIR");
  return binDir == nullptr ? std::string() : (std::filesystem::path(binDir) / "unrar-stand-in-worker").string();
}

std::uint64_t g_received = 0;
int CountData(unsigned char*, int size) {
  g_received += static_cast<std::uint64_t>(size);
  return 1;
}

// Gone, and reaped: a zombie would still answer the null signal.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

struct FailureCase {
  const char* behaviour;
  int processResult;
};

class WorkerFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    m_launch.executable = StandInWorker();
    m_launch.stallPeriod = kTestStallPeriod;
    if (m_launch.executable.empty()) {
      GTEST_SKIP() << "PAGORIN_BIN_DIR is not set: run the test through ctest";
    }
    ASSERT_TRUE(std::filesystem::exists(m_launch.executable));
  }

  std::unique_ptr<WorkerArchive> open(const char* behaviour, int& result) {
    return WorkerArchive::open(m_launch, m_folder.write("book.rar", std::string(behaviour) + "\n"), RAR_OM_EXTRACT,
                               result);
  }

  TempDir m_folder;
  WorkerLaunch m_launch;
};

}  // namespace

TEST_F(WorkerFailures, EveryFailureMidStreamGivesItsCodeAndLeavesNoProcess) {
  const FailureCase cases[] = {
      {"sigkill", ERAR_BAD_DATA},        {"sigsegv", ERAR_BAD_DATA},        {"stall", ERAR_BAD_DATA},
      {"memory", ERAR_NO_MEMORY},        {"garbage-kind", ERAR_BAD_DATA},   {"garbage-size", ERAR_BAD_DATA},
      {"garbage-slot", ERAR_BAD_DATA},   {"garbage-result", ERAR_BAD_DATA},  {"garbage-credit", ERAR_BAD_DATA},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.behaviour);
    int result = -1;
    auto archive = open(c.behaviour, result);
    ASSERT_EQ(result, ERAR_SUCCESS);
    ASSERT_NE(archive, nullptr);
    const pid_t worker = archive->workerPid();
    archive->setDataCallback(CountData);
    ArchiveEntryInfo entry;
    ASSERT_EQ(archive->readHeader(entry), ERAR_SUCCESS);
    EXPECT_EQ(entry.name, "BOOK.TXT");
    g_received = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(archive->processFile(RAR_TEST), c.processResult);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    // What came before the failure did reach the callback, in the caller's process.
    EXPECT_GE(g_received, 2 * kRingSlotBytes);
    EXPECT_TRUE(ProcessIsGone(worker)) << "the worker must be ended and reaped at once";
    // No reader is asked again.
    EXPECT_EQ(archive->readHeader(entry), c.processResult);
    EXPECT_EQ(archive->processFile(RAR_TEST), c.processResult);
  }
}

TEST_F(WorkerFailures, AWorkerThatDiesOnOpeningGivesNoHandle) {
  int result = -1;
  EXPECT_EQ(open("open-dies", result), nullptr);
  EXPECT_EQ(result, ERAR_BAD_DATA);
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "no child of this process is left";
}

TEST_F(WorkerFailures, TheInterruptDescriptorEndsAWaitAtOnceAndLeavesItsByte) {
  m_launch.stallPeriod = 600s;  // only the interrupt can end this wait
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  int result = -1;
  auto archive = open("stall", result);
  ASSERT_NE(archive, nullptr);
  const pid_t worker = archive->workerPid();
  archive->setDataCallback(CountData);
  ArchiveEntryInfo entry;
  ASSERT_EQ(archive->readHeader(entry), ERAR_SUCCESS);
  SetWorkerInterruptFd(sockets[1]);
  // As the termination signal's handler does it: one byte, some time into the wait.
  std::thread signaller([&] {
    std::this_thread::sleep_for(200ms);
    const char byte = 1;
    EXPECT_EQ(::write(sockets[0], &byte, 1), 1);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(archive->processFile(RAR_TEST), ERAR_UNKNOWN);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  signaller.join();
  SetWorkerInterruptFd(-1);
  EXPECT_TRUE(ProcessIsGone(worker));
  EXPECT_EQ(archive->readHeader(entry), ERAR_UNKNOWN);
  char byte = 0;
  EXPECT_EQ(::recv(sockets[1], &byte, 1, MSG_DONTWAIT), 1) << "the byte is left for the event loop";
  ::close(sockets[0]);
  ::close(sockets[1]);
}

TEST_F(WorkerFailures, AMissingWorkerMeansTheArchiveCannotBeOpened) {
  m_launch.executable = (m_folder.path() / "no-such-worker").string();
  int result = -1;
  EXPECT_EQ(open("sigkill", result), nullptr);
  EXPECT_EQ(result, ERAR_EOPEN);
}
