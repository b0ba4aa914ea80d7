// A write of the settings file that fails at any step leaves the old file, tells the user once
// and keeps the change's values in memory for the next write.
#include "platform/file_replacement.h"
#include "platform/settings_file_store.h"
#include "support/child_process.h"
#include "support/faulty_file_calls.h"
#include "support/file_contents.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char kSettingsText[] =
    "[Font]\nViewFontColor=255\nViewBkColor=16777215\n\n[Recent]\nlist=0\n\n[Elsewhere]\nkept=\"as it was, with a comma\"\n";

// The two kinds of change: one worked out from the file as stored (an update, as a closing book
// makes) and a batch of values (the font).
enum class Change { Update, Batch };

class SettingsWriteFaults : public ::testing::TestWithParam<Change> {
 protected:
  void SetUp() override {
    m_path = m_folder.write("Pagorin.conf", kSettingsText);
    m_old = FileBytes(m_path);
  }

  bool change(SettingsFileStore& store, int number) {
    if (GetParam() == Change::Update) {
      return store.update([number](const SettingsReader& current, SettingsBatch& changes) {
        changes.setText("Recent", "list", std::to_string(number) + " " + current.readText("Recent", "list", ""));
      });
    }
    SettingsBatch font;
    font.setBinary("Font", "ViewFont", std::vector<std::uint8_t>(60, static_cast<std::uint8_t>(number)));
    font.setInt("Font", "ViewFontColor", number);
    return store.write(font);
  }
  static bool changeIn(const SettingsReader& settings, int number) {
    if (GetParam() == Change::Update) {
      return settings.readText("Recent", "list", "").starts_with(std::to_string(number) + " ");
    }
    return settings.readInt("Font", "ViewFontColor", -1) == number &&
           settings.readBinary("Font", "ViewFont") == std::vector<std::uint8_t>(60, static_cast<std::uint8_t>(number));
  }
  bool changeInFile(int number) const { return changeIn(SettingsFileStore(m_path), number); }

  TempDir m_folder;
  std::string m_path;
  std::string m_old;
};

TEST_P(SettingsWriteFaults, TheFileIsOldOrNewAndTheUserIsToldOnce) {
  for (FaultCase c : FaultCases()) {
    SCOPED_TRACE(c.name);
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << m_old;
    if (c.atLastByte) {
      // The size of the new file, from a write that succeeds elsewhere.
      TempDir other;
      const std::string probe = other.write("Pagorin.conf", m_old);
      SettingsFileStore store(probe);
      change(store, 1);
      c.failAtByte = FileBytes(probe).size() - 1;
    }
    FaultyCalls calls;
    calls.fault = c.fault;
    calls.failAtByte = c.failAtByte;
    calls.error = c.error;
    RecordingMessageBox messages;
    SettingsFileStore store(m_path, calls);
    store.setFailureMessages(&messages);

    EXPECT_FALSE(change(store, 1));
    EXPECT_EQ(FileBytes(m_path), m_old);
    EXPECT_EQ(FolderListing(m_folder.path().string()), "Pagorin.conf") << "no new file or lock left behind";
    EXPECT_TRUE(changeIn(store, 1));
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Error");
    EXPECT_EQ(messages.boxes()[0].text, "Cannot write the settings file " + m_path + ": " + std::strerror(c.error));
    EXPECT_EQ(messages.boxes()[0].buttons, MessageButtons::Ok);

    // The second failure of the session goes unreported.
    EXPECT_FALSE(change(store, 2));
    EXPECT_EQ(FileBytes(m_path), m_old);
    EXPECT_EQ(messages.boxes().size(), 1u);

    // Once the disk takes writes again, the next change is stored, and nothing else is lost.
    calls.fault = FaultyCalls::Fault::None;
    EXPECT_TRUE(change(store, 3));
    EXPECT_TRUE(changeInFile(3));
    EXPECT_NE(FileBytes(m_path).find("[Elsewhere]\nkept=\"as it was, with a comma\"\n"), std::string::npos);
    EXPECT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(FolderListing(m_folder.path().string()), "Pagorin.conf");
  }
}

TEST_P(SettingsWriteFaults, WithoutAFaultOneChangeIsOneReplacementOfTheFile) {
  FaultyCalls calls;
  RecordingMessageBox messages;
  SettingsFileStore store(m_path, calls);
  store.setFailureMessages(&messages);
  const auto inodeOf = [&] {
    struct stat info {};
    ::stat(m_path.c_str(), &info);
    return info.st_ino;
  };
  const ino_t before = inodeOf();
  EXPECT_TRUE(change(store, 1));
  EXPECT_NE(inodeOf(), before) << "a new file renamed over the old one, not the old one rewritten";
  EXPECT_TRUE(changeInFile(1));
  EXPECT_TRUE(messages.boxes().empty());
}

// Another copy holding the lock (or a program that never lets it go) costs a change a moment,
// not a frozen window, and the user is told who holds it.
TEST_P(SettingsWriteFaults, ALockHeldElsewhereCostsAMomentAndSaysWhoHoldsIt) {
  for (const bool ours : {true, false}) {
    SCOPED_TRACE(ours ? "another copy" : "another program");
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << m_old;
    const std::string lockPath = m_path + ".lock";
    std::ofstream(lockPath, std::ios::binary | std::ios::trunc) << "2147483647\n";
    ChildProcess other(ours ? SettingsLockHolderCommand(m_path, 0)
                            : std::vector<std::string>{"flock", lockPath, "sh", "-c", "echo held; exec cat"});
    ASSERT_EQ(other.readLine(), "held");
    RecordingMessageBox messages;
    SettingsFileStore store(m_path);
    store.setFailureMessages(&messages);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(change(store, 1));
    // Before, every change waited ten seconds for the lock.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(FileBytes(m_path), m_old);
    EXPECT_TRUE(changeIn(store, 1));
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text,
              "Cannot write the settings file " + m_path + ": " +
                  (ours ? "another copy of Pagorin, process " + std::to_string(other.pid()) + ", holds the settings"
                        : std::string("another program holds the settings")));
    other.finish();
    EXPECT_TRUE(change(store, 2));
    EXPECT_TRUE(changeInFile(2));
    EXPECT_EQ(messages.boxes().size(), 1u);
    std::filesystem::remove(lockPath);
    EXPECT_EQ(FolderListing(m_folder.path().string()), "Pagorin.conf");
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, SettingsWriteFaults, ::testing::Values(Change::Update, Change::Batch),
                         [](const auto& change) { return change.param == Change::Update ? "Update" : "Batch"; });

// The values of a batch that could not be stored go out with the next change of other keys, or
// with a flush at the end, once the lock is free again.
TEST(SettingsWriteFaults, ValuesKeptWhileTheLockWasHeldLandWithTheNextChangeOrTheFlush) {
  for (const bool flush : {false, true}) {
    SCOPED_TRACE(flush ? "flush" : "next change");
    TempDir folder;
    const std::string path = folder.write("Pagorin.conf", kSettingsText);
    ChildProcess other(SettingsLockHolderCommand(path, 0));
    ASSERT_EQ(other.readLine(), "held");
    SettingsFileStore store(path);
    EXPECT_FALSE(store.writeInt("Font", "ViewFontColor", 7));
    EXPECT_FALSE(store.writeInt("CD", "CDdrive", 'F'));
    EXPECT_FALSE(store.flush()) << "still held";
    other.finish();
    EXPECT_TRUE(flush ? store.flush() : store.writeInt("List", "Widths", 1));
    const SettingsFileStore reread(path);
    EXPECT_EQ(reread.readInt("Font", "ViewFontColor", 0), 7);
    EXPECT_EQ(reread.readInt("CD", "CDdrive", 0), 'F');
    EXPECT_TRUE(store.flush()) << "nothing left over";
  }
}

// A real full disk: a small tmpfs, where the system lets the test mount one.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    if (::mount("tmpfs", m_mount.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    m_mounted = true;
    // A file larger than a page, so that one free page cannot hold its new copy.
    std::string text = kSettingsText;
    text += "[Notes]\n";
    for (int i = 0; i < 300; ++i) {
      text += "note" + std::to_string(i) + "=a line of another program's settings\n";
    }
    m_path = m_mount.write("Pagorin.conf", text);
    m_old = FileBytes(m_path);
  }
  void TearDown() override {
    if (m_mounted) {
      ::umount2(m_mount.path().c_str(), MNT_DETACH);
    }
  }

  // Fills the file system, then gives back the given number of bytes.
  void fillLeaving(std::size_t freeBytes) {
    const std::string filler = m_mount.file("filler");
    std::ofstream(filler, std::ios::binary | std::ios::trunc);
    const std::string block(4096, 'x');
    std::ofstream file(filler, std::ios::binary | std::ios::app);
    for (int i = 0; i < 1000 && file.write(block.data(), static_cast<std::streamsize>(block.size())); ++i) {
      file.flush();
    }
    file.close();
    const auto size = std::filesystem::file_size(filler);
    std::filesystem::resize_file(filler, size > freeBytes ? size - freeBytes : 0);
  }

  TempDir m_mount;
  bool m_mounted = false;
  std::string m_path;
  std::string m_old;
};

TEST_F(FullDisk, AChangeOnAFullOrNearlyFullDiskKeepsTheOldFileAndTellsTheUser) {
  for (const std::size_t freeBytes : {std::size_t{0}, std::size_t{4096}}) {
    SCOPED_TRACE(freeBytes == 0 ? "no byte free" : "one page free");
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << m_old;
    fillLeaving(freeBytes);
    RecordingMessageBox messages;
    {
      SettingsFileStore store(m_path);
      store.setFailureMessages(&messages);
      EXPECT_FALSE(store.writeInt("CD", "CDdrive", 'F'));
      EXPECT_EQ(FileBytes(m_path), m_old);
      ASSERT_EQ(messages.boxes().size(), 1u);
      EXPECT_EQ(messages.boxes()[0].text, "Cannot write the settings file " + m_path + ": " + std::strerror(ENOSPC));
      EXPECT_EQ(store.readInt("CD", "CDdrive", 0), 'F') << "the value in memory all the same";

      // Room again: the next change saves both.
      std::filesystem::remove(m_mount.file("filler"));
      EXPECT_TRUE(store.writeInt("Font", "ViewFontColor", 9));
      const SettingsFileStore reread(m_path);
      EXPECT_EQ(reread.readInt("CD", "CDdrive", 0), 'F');
      EXPECT_EQ(reread.readInt("Font", "ViewFontColor", 0), 9);
      EXPECT_EQ(messages.boxes().size(), 1u);
    }
    EXPECT_EQ(FolderListing(m_mount.path().string()), "Pagorin.conf");
  }
}

}  // namespace
