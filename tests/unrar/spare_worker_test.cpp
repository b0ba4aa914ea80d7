// The worker started ahead of its archive: confined and idle while it waits, given the next
// archive and then replaced, never used when it has died, and ended with its owner.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/rar_writer.h"
#include "support/spare_workers.h"
#include "support/temp_dir.h"
#include "unrar_api.h"
#include "worker_archive.h"
#include "worker_spare.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> Text(std::size_t size) {
  std::vector<std::uint8_t> text(size);
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<std::uint8_t>('a' + i % 23);
  }
  return text;
}

std::string ProcLine(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) {
      const std::size_t value = line.find_first_not_of(" \t:", key.size());
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return {};
}

std::vector<int> Descriptors(pid_t pid) {
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    fds.push_back(std::stoi(entry.path().filename().string()));
  }
  std::sort(fds.begin(), fds.end());
  return fds;
}

// Gone, and reaped: a zombie would still answer the null signal.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

std::uint64_t g_received = 0;
int CountData(unsigned char*, int size) {
  g_received += static_cast<std::uint64_t>(size);
  return 1;
}

class SpareWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PAGORIN_BIN_DIR") == nullptr) {
      GTEST_SKIP() << "PAGORIN_BIN_DIR is not set: run the test through ctest";
    }
    m_launch = DefaultWorkerLaunch();
    ASSERT_TRUE(std::filesystem::exists(m_launch.executable));
    m_spares = std::make_unique<SpareWorker>(m_launch.executable);
    m_launch.spares = m_spares.get();
  }

  // Opens an archive of one stored book through the spares and unpacks it whole; gives its
  // worker's process id, -1 when anything failed.
  pid_t unpack(const std::string& name, std::size_t size, std::unique_ptr<WorkerArchive>* keep = nullptr) {
    const std::string path = m_folder.write(name, WriteStoredRar({RarEntry{"BOOK.TXT", Text(size)}}));
    int result = -1;
    std::unique_ptr<WorkerArchive> archive = WorkerArchive::open(m_launch, path, RAR_OM_EXTRACT, result);
    if (result != ERAR_SUCCESS || !archive) {
      ADD_FAILURE() << "the archive did not open: " << result;
      return -1;
    }
    archive->setDataCallback(CountData);
    ArchiveEntryInfo entry;
    g_received = 0;
    if (archive->readHeader(entry) != ERAR_SUCCESS || archive->processFile(RAR_TEST) != ERAR_SUCCESS ||
        g_received != size) {
      ADD_FAILURE() << "the book did not come whole";
      return -1;
    }
    const pid_t pid = archive->workerPid();
    if (keep != nullptr) {
      *keep = std::move(archive);
    }
    return pid;
  }

  TempDir m_folder;
  WorkerLaunch m_launch;
  std::unique_ptr<SpareWorker> m_spares;
};

}  // namespace

TEST_F(SpareWorkers, TheSpareWaitsConfinedWithoutAnArchiveAndTakesTheNextOneWithItsLimits) {
  const pid_t spare = m_spares->waitingPid();
  ASSERT_GT(spare, 0);
  // Handed out only once it has said so: the filter is in place before it can take an archive.
  EXPECT_EQ(ProcLine(spare, "status", "Seccomp"), "2");
  EXPECT_EQ(ProcLine(spare, "status", "NoNewPrivs"), "1");
  EXPECT_EQ(Descriptors(spare), (std::vector<int>{0, 1, 2, 4, 5, 6})) << "no archive before it is given one";
  EXPECT_TRUE(IsWaitingSpareWorker(spare));
  std::unique_ptr<WorkerArchive> archive;
  const std::size_t size = 200'000;
  ASSERT_EQ(unpack("first.rar", size, &archive), spare) << "the waiting spare took the archive";
  EXPECT_FALSE(IsWaitingSpareWorker(spare));
  // The same limits as a worker started with its archive: the address space for that archive.
  const std::string path = m_folder.file("first.rar");
  const std::string addressSpace = ProcLine(spare, "limits", "Max address space");
  EXPECT_EQ(addressSpace.substr(0, addressSpace.find(' ')),
            std::to_string((std::uint64_t{256} << 20) + std::filesystem::file_size(path)));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(spare) + "/fd/3"),
            std::filesystem::canonical(path));
  EXPECT_EQ(Descriptors(spare), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  archive.reset();
  EXPECT_TRUE(EndsAndIsReaped(spare)) << "closing the archive ends its worker";
}

TEST_F(SpareWorkers, EachSpareServesOneArchiveAndTheNextIsReadyForTheNextArchive) {
  std::vector<pid_t> workers;
  std::vector<std::unique_ptr<WorkerArchive>> open(3);
  for (std::size_t i = 0; i < open.size(); ++i) {
    const pid_t waiting = m_spares->waitingPid();
    const pid_t worker = unpack("book" + std::to_string(i) + ".rar", 70'000 + i, &open[i]);
    EXPECT_EQ(worker, waiting);
    for (const pid_t earlier : workers) {
      EXPECT_NE(worker, earlier) << "a worker is never given a second archive";
    }
    workers.push_back(worker);
  }
  const pid_t next = m_spares->waitingPid();
  EXPECT_GT(next, 0);
  EXPECT_TRUE(IsWaitingSpareWorker(next));
}

// Asked for right after an archive is closed, while its worker is being reaped: a spare still
// comes, every time.
TEST_F(SpareWorkers, ASpareAskedForWhileTheLastIsReapedStillComes) {
  for (int i = 0; i < 100; ++i) {
    const pid_t waiting = m_spares->waitingPid();
    ASSERT_GT(waiting, 0) << "round " << i;
    ASSERT_EQ(unpack("book" + std::to_string(i) + ".rar", 1'000), waiting) << "round " << i;
  }
}

// A book opened while another archive (the indexer's) has its worker finds a second spare
// waiting, instead of waiting for one to start.
TEST_F(SpareWorkers, TwoWaitSoThatAnArchiveOpenedWhileAnotherIsUnpackedFindsOneReady) {
  const auto waitingSpares = [] {
    std::vector<pid_t> waiting;
    for (const pid_t child : ChildProcesses()) {
      if (IsWaitingSpareWorker(child)) {
        waiting.push_back(child);
      }
    }
    return waiting;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitingSpares().size() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<pid_t> both = waitingSpares();
  ASSERT_EQ(both.size(), 2U);
  std::unique_ptr<WorkerArchive> indexed;
  const pid_t first = unpack("indexed.rar", 50'000, &indexed);
  ASSERT_TRUE(first == both[0] || first == both[1]);
  // The one that waited beside it, not one started since.
  const pid_t other = first == both[0] ? both[1] : both[0];
  EXPECT_TRUE(IsWaitingSpareWorker(other));
  EXPECT_EQ(unpack("opened.rar", 30'000), other);
}

namespace {

std::size_t WaitingChildren() {
  std::size_t waiting = 0;
  for (const pid_t child : ChildProcesses()) {
    waiting += IsWaitingSpareWorker(child) ? 1U : 0U;
  }
  return waiting;
}

template <typename Holds>
bool Eventually(const Holds& holds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventuallyMs);
  while (!holds() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  return holds();
}

}  // namespace

// Books unpacked on several threads at once (the search window's screen) each find a spare
// the next time: told ahead, or once so many archives were open at once, as many spares wait.
TEST_F(SpareWorkers, ABurstOfArchivesOpenAtOnceKeepsAsManySparesWaiting) {
  m_spares->expect(4);
  EXPECT_TRUE(Eventually([&] { return m_spares->waitingCount() == 4 && WaitingChildren() == 4; }))
      << m_spares->waitingCount();
  constexpr std::size_t kOpen = 5;
  std::vector<std::unique_ptr<WorkerArchive>> open(kOpen);
  for (std::size_t i = 0; i < kOpen; ++i) {
    ASSERT_GT(unpack("burst" + std::to_string(i) + ".rar", 20'000 + i, &open[i]), 0);
  }
  EXPECT_TRUE(Eventually([&] { return m_spares->waitingCount() == kOpen; })) << m_spares->waitingCount();
  open.clear();
  // The next burst takes those that wait, none of them started for it.
  std::vector<pid_t> waiting;
  for (const pid_t child : ChildProcesses()) {
    if (IsWaitingSpareWorker(child)) {
      waiting.push_back(child);
    }
  }
  ASSERT_EQ(waiting.size(), kOpen);
  open.resize(kOpen);
  for (std::size_t i = 0; i < kOpen; ++i) {
    const pid_t worker = unpack("again" + std::to_string(i) + ".rar", 30'000 + i, &open[i]);
    EXPECT_NE(std::find(waiting.begin(), waiting.end(), worker), waiting.end()) << "a spare that waited";
  }
}

// Once a burst is over, its extra spares end: two wait again, as before it.
TEST_F(SpareWorkers, TheExtraSparesOfABurstEndOnceItIsOver) {
  m_spares.reset();
  SpareWorker spares(m_launch.executable, std::chrono::milliseconds(0));
  m_launch.spares = &spares;
  spares.expect(6);
  std::vector<std::unique_ptr<WorkerArchive>> open(4);
  for (std::size_t i = 0; i < open.size(); ++i) {
    ASSERT_GT(unpack("burst" + std::to_string(i) + ".rar", 20'000 + i, &open[i]), 0);
  }
  open.clear();
  EXPECT_TRUE(Eventually([&] { return spares.waitingCount() == 2 && WaitingChildren() == 2; }))
      << spares.waitingCount() << " wait";
  EXPECT_TRUE(NoWorkerLeftButWaitingSpares());
}

TEST_F(SpareWorkers, ASpareThatDiedIsReplacedNotUsed) {
  for (const int signal : {SIGKILL, SIGTERM, SIGSEGV}) {
    SCOPED_TRACE(signal);
    const pid_t spare = m_spares->waitingPid();
    ASSERT_GT(spare, 0);
    ASSERT_EQ(::kill(spare, signal), 0);
    // Dead, not yet reaped: the owner finds out only when it hands the spare out.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(spare), &info, WEXITED | WNOWAIT), 0);
    const pid_t worker = unpack("book.rar", 100'000);
    EXPECT_GT(worker, 0);
    EXPECT_NE(worker, spare);
    EXPECT_TRUE(ProcessIsGone(spare)) << "the dead spare is reaped";
  }
}

TEST_F(SpareWorkers, TheOwnerEndsItsSpareAndLeavesNoProcess) {
  const pid_t spare = m_spares->waitingPid();
  ASSERT_GT(spare, 0);
  EXPECT_GT(unpack("book.rar", 1000), 0);
  const pid_t next = m_spares->waitingPid();
  ASSERT_GT(next, 0);
  m_spares.reset();
  EXPECT_TRUE(ProcessIsGone(spare));
  EXPECT_TRUE(ProcessIsGone(next));
  // Nothing else but the API's spare, which an earlier test in this process may have started.
  EXPECT_TRUE(NoWorkerLeftButWaitingSpares());
}

// A process that is killed cannot end its spare itself: the spare follows it.
TEST_F(SpareWorkers, ASpareDiesWithTheProcessThatKeptIt) {
  m_spares.reset();
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    SpareWorker spares(m_launch.executable);
    const pid_t spare = spares.waitingPid();
    [[maybe_unused]] const ssize_t written = ::write(pipe[1], &spare, sizeof spare);
    ::raise(SIGKILL);
  }
  ::close(pipe[1]);
  pid_t spare = -1;
  ASSERT_EQ(::read(pipe[0], &spare, sizeof spare), static_cast<ssize_t>(sizeof spare));
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);
  ASSERT_GT(spare, 0);
  // Reparented and killed; whoever adopts it may be slow to reap it, so a zombie counts as gone.
  bool gone = false;
  for (int round = 0; round < 500 && !gone; ++round) {
    const std::string state = ProcLine(spare, "status", "State");
    gone = state.empty() || state[0] == 'Z' || state[0] == 'X';
    if (!gone) {
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_TRUE(gone) << "the spare outlived the process that kept it";
}

// A spare that fails once it has its archive fails as a worker started with it does: its code in
// bounded time, the worker reaped, the handle giving errors only.
TEST(SpareStandIn, AFailureOfASpareAfterItsArchiveGivesTheSameCodes) {
  const char* binDir = std::getenv("PAGORIN_BIN_DIR");
  if (binDir == nullptr) {
    GTEST_SKIP() << "PAGORIN_BIN_DIR is not set: run the test through ctest";
  }
  SpareWorker spares((std::filesystem::path(binDir) / "unrar-stand-in-worker").string());
  WorkerLaunch launch;
  launch.executable = (std::filesystem::path(binDir) / "unrar-stand-in-worker").string();
  launch.stallPeriod = 1000ms;
  launch.spares = &spares;
  struct Case {
    const char* behaviour;
    int processResult;
  };
  const Case cases[] = {{"sigkill", ERAR_BAD_DATA}, {"stall", ERAR_BAD_DATA}, {"memory", ERAR_NO_MEMORY},
                        {"garbage-slot", ERAR_BAD_DATA}};
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    const pid_t waiting = spares.waitingPid();
    int result = -1;
    auto archive = WorkerArchive::open(launch, folder.write("book.rar", std::string(c.behaviour) + "\n"),
                                       RAR_OM_EXTRACT, result);
    ASSERT_EQ(result, ERAR_SUCCESS);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->workerPid(), waiting);
    archive->setDataCallback(CountData);
    ArchiveEntryInfo entry;
    ASSERT_EQ(archive->readHeader(entry), ERAR_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(archive->processFile(RAR_TEST), c.processResult);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_TRUE(ProcessIsGone(waiting));
    EXPECT_EQ(archive->readHeader(entry), c.processResult);
  }
}
