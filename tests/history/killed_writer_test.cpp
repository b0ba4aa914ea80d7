// A copy killed at any moment of closing a book leaves the old or the new history, never a mix.
#include "history/reading_history.h"
#include "platform/file_replacement.h"
#include "platform/settings_store.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

#include "stored_history.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::string CloserProgram() {
  const char* folder = std::getenv("PAGORIN_BIN_DIR");
  return std::string(folder != nullptr ? folder : ".") + "/history_closer";
}

pid_t StartCloser(const std::string& settings, long firstClose) {
  const std::string program = CloserProgram();
  const std::string first = std::to_string(firstClose);
  char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(settings.c_str()),
                             const_cast<char*>(first.c_str()), nullptr};
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  pid_t child = -1;
  const bool spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  // Once its closes begin: a start slowed by a busy machine is no part of the delay before the kill.
  char begun = 0;
  const bool began = spawned && ::read(output[0], &begun, 1) == 1;
  ::close(output[0]);
  if (spawned && !began) {
    ::waitpid(child, nullptr, 0);
  }
  return began ? child : -1;
}

// How many of the closes first, first + 1, ... lead from `before` to `after`, as the closer
// makes them; nothing when no number of them does.
std::optional<long> ClosesBetween(const Slots& before, const Slots& after, long first, long limit) {
  MemorySettingsStore store;
  SettingsBatch stored;
  for (int n = 0; n < ReadingHistory::kSlotCount; ++n) {
    stored.setText("History", std::to_string(n), ReadingHistory::formatSlot(before[static_cast<std::size_t>(n)]));
  }
  store.write(stored);
  ReadingHistory history(store);
  for (long k = 0; k <= limit; ++k) {
    if (history.entries() == after) {
      return k;
    }
    history.remember(static_cast<std::int32_t>((first + k) % 23), static_cast<std::int32_t>(first + k));
  }
  return std::nullopt;
}

// QSettings reads the file too, under a name of its own (its cache goes by name).
bool QSettingsReadsTheSameHistory(const std::string& path, const Slots& expected, int round) {
  const std::string copy = path + ".qsettings" + std::to_string(round);
  std::filesystem::copy_file(path, copy);
  QSettings settings(QString::fromStdString(copy), QSettings::IniFormat);
  bool same = settings.status() == QSettings::NoError;
  for (int n = 0; n < ReadingHistory::kSlotCount; ++n) {
    const std::string text = settings.value(QStringLiteral("History/%1").arg(n)).toString().toStdString();
    same = same && ReadingHistory::parseSlot(text) == expected[static_cast<std::size_t>(n)];
  }
  std::filesystem::remove(copy);
  return same;
}

TEST(KilledWriter, EveryKillLeavesAWholeHistory) {
  ASSERT_TRUE(std::filesystem::exists(CloserProgram())) << CloserProgram();
  TempDir folder;
  const std::string path = folder.write("Pagorin.conf", SettingsFileText({3, 1, 0}));
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delayMicroseconds(0, 40000);
  long closesSoFar = 0;
  int roundsThatClosed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  for (int round = 0; round < 60 && std::chrono::steady_clock::now() < deadline; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Slots before = StoredHistory(path);
    const pid_t child = StartCloser(path, closesSoFar);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the closer ended by itself";

    const Slots after = StoredHistory(path);
    const std::optional<long> closes = ClosesBetween(before, after, closesSoFar, 200000);
    ASSERT_TRUE(closes.has_value()) << "the file holds a history that no number of closes gives";
    ASSERT_TRUE(QSettingsReadsTheSameHistory(path, after, round));
    closesSoFar += *closes;
    roundsThatClosed += *closes > 0 ? 1 : 0;
  }
  EXPECT_GT(roundsThatClosed, 0) << "no kill came after a close: the test tested nothing";
  // A new copy clears the lock file at once. The half-written files of the killed ones are
  // left while they are new (a write that is slow is not a dead one) and cleared once they are
  // old; nothing else is left behind.
  StoredHistory(path);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "Pagorin.conf") {
      continue;
    }
    EXPECT_TRUE(IsReplacementFileName(name, "Pagorin.conf")) << name;
    std::filesystem::last_write_time(entry.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  }
  StoredHistory(path);
  EXPECT_EQ(FolderListing(folder.path().string()), "Pagorin.conf");
}

}  // namespace
