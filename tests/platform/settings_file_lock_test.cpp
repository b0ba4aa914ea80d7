/*
 * Checks the lock taken on a settings path plus ".lock", with rival holders in this process or in
 * child processes. A child prints "held" or "failed" with an error number, and reading that line
 * tells a test that the child has got its answer. The lock goes with the holder object or when the
 * child is finished; the checks then compare held(), error(), holder() and the bytes of the lock
 * file.
 */
#include "platform/settings_file_lock.h"

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(SettingsFileLock, OneHolderAtATimeAndNoFileLeftAfterwards) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  // Kept by pointer so that reset() can release the lock in the middle of the test.
  auto first = std::make_unique<SettingsFileLock>(settings);
  ASSERT_TRUE(first->held());
  EXPECT_TRUE(std::filesystem::exists(settings + ".lock"));
  // A second holder (another open of the file, as another copy has) waits for the first.
  std::future<bool> second = std::async(std::launch::async, [&] { return SettingsFileLock(settings, 5s).held(); });
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
  first.reset();
  EXPECT_TRUE(second.get());
  // The lambda's temporary is destroyed before the future becomes ready, so both holders are gone
  // by now.
  EXPECT_FALSE(std::filesystem::exists(settings + ".lock"));
}

TEST(SettingsFileLock, AWaitThatRunsOutFailsInsteadOfFreezing) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  const SettingsFileLock holder(settings);
  ASSERT_TRUE(holder.held());
  const auto start = std::chrono::steady_clock::now();
  const SettingsFileLock waiter(settings, 200ms);
  EXPECT_FALSE(waiter.held());
  EXPECT_EQ(waiter.error(), EWOULDBLOCK);
  // The bound is far above the 200ms asked for, so a slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SettingsFileLock, ALockFileLeftByAKilledCopyIsTakenOver) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  // Nobody has this file locked; only its text is left. That text is longer than a process number
  // and a newline, so writing over it without cutting the file would leave old lines behind.
  folder.write("Pagorin.conf.lock", "4242\nsomehost\nPagorin\n");
  {
    const SettingsFileLock lock(settings, 1s);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(FileBytes(settings + ".lock"), std::to_string(::getpid()) + "\n") << "the dead copy's lines are gone";
  }
  EXPECT_FALSE(std::filesystem::exists(settings + ".lock"));
}

TEST(SettingsFileLock, AFolderThatCannotHoldTheLockGivesTheReason) {
  // Not even root can create a folder under /proc, so the lock file cannot be made there.
  const SettingsFileLock lock("/proc/pagorin-no-such-folder/Pagorin.conf", 1s);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.error(), ENOENT);
}

TEST(SettingsFileLock, TheHolderWritesItsNumberAndAWaiterSaysWhoHoldsIt) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  ChildProcess other(SettingsLockHolderCommand(settings, 0));
  ASSERT_TRUE(other.started());
  // Waits until the child has the lock; otherwise the waiter below could get there first.
  ASSERT_EQ(other.readLine(), "held");
  EXPECT_EQ(FileBytes(settings + ".lock"), std::to_string(other.pid()) + "\n");
  {
    const SettingsFileLock waiter(settings, 50ms);
    EXPECT_FALSE(waiter.held());
    EXPECT_EQ(waiter.error(), EWOULDBLOCK);
    EXPECT_EQ(waiter.holder(), other.pid());
  }
  other.finish();
  const SettingsFileLock after(settings, 1s);
  EXPECT_TRUE(after.held());
  EXPECT_EQ(FileBytes(settings + ".lock"), std::to_string(::getpid()) + "\n");
}

TEST(SettingsFileLock, AHolderThatWroteNoLiveNumberIsNotNamed) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  // Another program's flock, on a file that names no process that can exist.
  folder.write("Pagorin.conf.lock", "2147483647\n");
  // flock keeps the lock while its command runs, and cat runs until its input ends, so the lock
  // lasts as long as the child.
  ChildProcess other({"flock", settings + ".lock", "sh", "-c", "echo held; exec cat"});
  ASSERT_TRUE(other.started());
  ASSERT_EQ(other.readLine(), "held");
  const SettingsFileLock waiter(settings, 50ms);
  EXPECT_FALSE(waiter.held());
  EXPECT_EQ(waiter.error(), EWOULDBLOCK);
  EXPECT_EQ(waiter.holder(), 0);
}

// A copy that waited on the lock file while its holder removed it must not count the lock on
// the removed file as held: a third copy takes the lock on the file at that name meanwhile.
TEST(SettingsFileLock, ACopyThatWaitedOnARemovedLockFileTakesTheNewOne) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  ChildProcess first(SettingsLockHolderCommand(settings, 0));
  ASSERT_EQ(first.readLine(), "held");
  ChildProcess second(SettingsLockHolderCommand(settings, 20000));
  ASSERT_TRUE(second.started());
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Finishing the first copy before the second has the old file open would let the second start on
  // a fresh file and miss the case.
  while (!second.hasOpen(settings + ".lock") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(second.hasOpen(settings + ".lock")) << "the second copy never came to wait";
  first.finish();  // removes the file the second one waits on, then lets it go
  ASSERT_EQ(second.readLine(), "held");
  // Had the second copy settled for the removed file, the one at this name would be free and the
  // third would print "held".
  ChildProcess third(SettingsLockHolderCommand(settings, 100));
  EXPECT_EQ(third.readLine(), "failed " + std::to_string(EWOULDBLOCK)) << "two copies hold the lock at once";
  EXPECT_EQ(FileBytes(settings + ".lock"), std::to_string(second.pid()) + "\n");
}

}  // namespace
