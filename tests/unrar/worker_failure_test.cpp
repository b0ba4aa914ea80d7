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
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/spare_workers.h"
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

  std::unique_ptr<WorkerArchive> open(const char* behaviour, int& result, bool readAhead = false,
                                      std::size_t padding = 0) {
    return WorkerArchive::open(m_launch, m_folder.write("book.rar", std::string(behaviour) + "\n" + std::string(padding, 'p')),
                               RAR_OM_EXTRACT, result, readAhead);
  }

  // Opened, with the counting callback and its file's header read; nothing when that failed.
  std::unique_ptr<WorkerArchive> openAtItsFile(const char* behaviour, bool readAhead = false, std::size_t padding = 0) {
    int result = -1;
    auto archive = open(behaviour, result, readAhead, padding);
    EXPECT_EQ(result, ERAR_SUCCESS);
    ArchiveEntryInfo entry;
    if (archive == nullptr || archive->readHeader(entry) != ERAR_SUCCESS || entry.name != "BOOK.TXT") {
      ADD_FAILURE() << "the stand-in's file header did not come";
      return nullptr;
    }
    archive->setDataCallback(CountData);
    g_received = 0;
    return archive;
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
      {"stored-late", ERAR_BAD_DATA},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.behaviour);
    auto archive = openAtItsFile(c.behaviour);
    ASSERT_NE(archive, nullptr);
    const pid_t worker = archive->workerPid();
    ArchiveEntryInfo entry;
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

// A stored file's bytes are read by the library from its own descriptor of the archive: a range
// that is not inside the archive, or not the header's size, reads nothing and fails the handle.
// The archive is several blocks long, so that a range read before it was checked would hand on
// its first blocks.
TEST_F(WorkerFailures, AStoredRangeOutsideTheArchiveReadsNothingAndFails) {
  for (const char* behaviour : {"stored-past-end", "stored-overflow", "stored-beyond", "stored-longer", "stored-empty"}) {
    SCOPED_TRACE(behaviour);
    for (const bool readAhead : {false, true}) {
      auto archive = openAtItsFile(behaviour, readAhead, 12 * kRingSlotBytes);
      ASSERT_NE(archive, nullptr);
      const pid_t worker = archive->workerPid();
      ArchiveEntryInfo entry;
      EXPECT_EQ(archive->processFile(RAR_TEST), ERAR_BAD_DATA);
      EXPECT_EQ(g_received, 0u);
      EXPECT_TRUE(ProcessIsGone(worker));
      EXPECT_EQ(archive->readHeader(entry), ERAR_BAD_DATA);
    }
  }
}

TEST_F(WorkerFailures, AWorkerThatDiesOnOpeningGivesNoHandle) {
  int result = -1;
  EXPECT_EQ(open("open-dies", result), nullptr);
  EXPECT_EQ(result, ERAR_BAD_DATA);
  // The API's spare that an earlier test in this process started may wait; nothing else may.
  EXPECT_TRUE(NoWorkerLeftButWaitingSpares()) << "no other child of this process is left";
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

namespace {

int StopAtOnce(unsigned char*, int) { return -1; }

// The calls of one archive's life, up to the one a case watches.
enum class Step { Open, Header, AfterStoppedTest };

struct SlowWorkerCase {
  const char* behaviour;
  Step watched;
};

}  // namespace

// Each call gets one stall period for all it waits for, and a drain of a stopped test ends after
// the pieces the worker still had room for: however a worker trickles or chatters, the call ends.
TEST_F(WorkerFailures, NoWorkerHoldsACallBeyondItsStallPeriod) {
  const SlowWorkerCase cases[] = {
      {"drip-open", Step::Open},                 // the opening's reply, a byte at a time
      {"drip-header", Step::Header},             // the header's reply, a byte at a time
      {"chatty", Step::AfterStoppedTest},        // pieces without end after the callback stopped
      {"drip-pieces", Step::AfterStoppedTest},   // the same, each piece a while after the last
      {"overfill", Step::AfterStoppedTest},      // more pieces than it had slots, then an end
  };
  for (const SlowWorkerCase& c : cases) {
    SCOPED_TRACE(c.behaviour);
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    int result = -1;
    auto archive = open(c.behaviour, result);
    if (c.watched == Step::Open) {
      EXPECT_LT(Clock::now() - start, m_launch.stallPeriod + 1s);
      EXPECT_EQ(archive, nullptr);
      EXPECT_EQ(result, ERAR_BAD_DATA);
      continue;
    }
    ASSERT_NE(archive, nullptr);
    const pid_t worker = archive->workerPid();
    ArchiveEntryInfo entry;
    if (c.watched == Step::AfterStoppedTest) {
      ASSERT_EQ(archive->readHeader(entry), ERAR_SUCCESS);
      archive->setDataCallback(StopAtOnce);
      ASSERT_EQ(archive->processFile(RAR_TEST), ERAR_UNKNOWN) << "the callback stopped it";
    }
    start = Clock::now();
    EXPECT_EQ(archive->readHeader(entry), ERAR_BAD_DATA);
    EXPECT_LT(Clock::now() - start, m_launch.stallPeriod + 1s);
    EXPECT_TRUE(ProcessIsGone(worker));
    EXPECT_EQ(archive->processFile(RAR_TEST), ERAR_BAD_DATA) << "the handle gives errors only";
  }
}

// A compromised reader in the worker tries to kill another process of the same user: the filter
// ends the worker instead, and the other process lives on.
TEST_F(WorkerFailures, AWorkerCannotSignalAnotherProcess) {
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    for (;;) {
      ::pause();
    }
  }
  int result = -1;
  auto archive = WorkerArchive::open(
      m_launch, m_folder.write("book.rar", "kill-other " + std::to_string(other) + "\n"), RAR_OM_EXTRACT, result);
  ASSERT_NE(archive, nullptr);
  archive->setDataCallback(CountData);
  ArchiveEntryInfo entry;
  ASSERT_EQ(archive->readHeader(entry), ERAR_SUCCESS);
  EXPECT_EQ(archive->processFile(RAR_TEST), ERAR_BAD_DATA);
  int status = 0;
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0) << "the other process was signalled";
  ::kill(other, SIGKILL);
  ::waitpid(other, &status, 0);
}

// The library only reads the ring; the worker that gets it next finds nothing of the last book.
TEST_F(WorkerFailures, TheRingIsReadOnlyHereAndClearedForTheNextWorker) {
  int result = -1;
  auto first = open("sigkill", result);  // fills two slots, then dies
  ASSERT_NE(first, nullptr);
  first->setDataCallback(CountData);
  ArchiveEntryInfo entry;
  ASSERT_EQ(first->readHeader(entry), ERAR_SUCCESS);
  ASSERT_EQ(first->processFile(RAR_TEST), ERAR_BAD_DATA);
  std::ifstream maps("/proc/self/maps");
  int ringMappings = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("pagorin-unrar-ring") != std::string::npos) {
      ++ringMappings;
      std::istringstream fields(line);
      std::string range, permissions;
      fields >> range >> permissions;
      EXPECT_EQ(permissions, "r--s") << line;
    }
  }
  EXPECT_GT(ringMappings, 0);
  first.reset();  // its ring goes back, to be handed to the next worker
  auto second = open("ring-check", result);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->readHeader(entry), ERAR_SUCCESS);
  EXPECT_EQ(second->processFile(RAR_TEST), ERAR_SUCCESS) << "the worker found the last book's pieces";
}

TEST_F(WorkerFailures, AMissingWorkerMeansTheArchiveCannotBeOpened) {
  m_launch.executable = (m_folder.path() / "no-such-worker").string();
  int result = -1;
  EXPECT_EQ(open("sigkill", result), nullptr);
  EXPECT_EQ(result, ERAR_EOPEN);
}
