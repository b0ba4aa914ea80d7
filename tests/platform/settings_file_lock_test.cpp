#include "platform/settings_file_lock.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

namespace {

using namespace std::chrono_literals;

TEST(SettingsFileLock, OneHolderAtATimeAndNoFileLeftAfterwards) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  auto first = std::make_unique<SettingsFileLock>(settings);
  ASSERT_TRUE(first->held());
  EXPECT_TRUE(std::filesystem::exists(settings + ".lock"));
  // A second holder (another open of the file, as another copy has) waits for the first.
  std::future<bool> second = std::async(std::launch::async, [&] { return SettingsFileLock(settings, 5s).held(); });
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
  first.reset();
  EXPECT_TRUE(second.get());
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
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SettingsFileLock, ALockFileLeftByAKilledCopyIsTakenOver) {
  TempDir folder;
  const std::string settings = folder.file("Pagorin.conf");
  folder.write("Pagorin.conf.lock", "4242\nsomehost\nPagorin\n");
  {
    const SettingsFileLock lock(settings, 1s);
    EXPECT_TRUE(lock.held());
  }
  EXPECT_FALSE(std::filesystem::exists(settings + ".lock"));
}

TEST(SettingsFileLock, AFolderThatCannotHoldTheLockGivesTheReason) {
  const SettingsFileLock lock("/proc/pagorin-no-such-folder/Pagorin.conf", 1s);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.error(), ENOENT);
}

}  // namespace
