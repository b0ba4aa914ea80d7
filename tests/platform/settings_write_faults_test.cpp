// A write of the settings file that fails at any step leaves the old file, tells the user once
// and keeps the change for the next write.
#include "history/reading_history.h"
#include "platform/file_replacement.h"
#include "platform/settings_file_store.h"
#include "support/child_process.h"
#include "support/recorders.h"
#include "support/stored_history.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The real calls, with one of them failing the way a full disk, a failing disk or a file system
// that refuses the rename makes it fail.
class FaultyCalls final : public FileSystemCalls {
 public:
  enum class Fault { None, CreateTemporary, WriteAtByte, Fsync, Close, Rename };

  Fault fault = Fault::None;
  std::size_t failAtByte = 0;
  int error = 0;

  int createTemporary(std::string& pathTemplate) override {
    m_written = 0;
    if (fault == Fault::CreateTemporary) {
      errno = error;
      return -1;
    }
    return FileSystemCalls::createTemporary(pathTemplate);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (fault == Fault::WriteAtByte) {
      if (m_written >= failAtByte) {
        errno = error;
        return -1;
      }
      size = std::min(size, failAtByte - m_written);  // what still fits goes in first
    }
    const ssize_t written = FileSystemCalls::write(fd, data, size);
    if (written > 0) {
      m_written += static_cast<std::size_t>(written);
    }
    return written;
  }
  int fsync(int fd) override { return failing(Fault::Fsync) ? -1 : FileSystemCalls::fsync(fd); }
  int close(int fd) override {
    const int result = FileSystemCalls::close(fd);
    return failing(Fault::Close) ? -1 : result;
  }
  int rename(const char* from, const char* to) override {
    return failing(Fault::Rename) ? -1 : FileSystemCalls::rename(from, to);
  }

 private:
  bool failing(Fault step) {
    if (fault != step) {
      return false;
    }
    errno = error;
    return true;
  }
  std::size_t m_written = 0;
};

struct FaultCase {
  const char* name;
  FaultyCalls::Fault fault;
  std::size_t failAtByte;
  int error;
};

const std::vector<FaultCase>& FaultCases() {
  static const std::vector<FaultCase> cases = {
      {"no room for a new file", FaultyCalls::Fault::CreateTemporary, 0, ENOSPC},
      {"disk full at the first byte", FaultyCalls::Fault::WriteAtByte, 0, ENOSPC},
      {"disk full after one byte", FaultyCalls::Fault::WriteAtByte, 1, ENOSPC},
      {"disk full in the middle", FaultyCalls::Fault::WriteAtByte, 100, ENOSPC},
      {"disk full before the last byte", FaultyCalls::Fault::WriteAtByte, 0, ENOSPC},  // set below
      {"fsync fails", FaultyCalls::Fault::Fsync, 0, EIO},
      {"close reports a lost write", FaultyCalls::Fault::Close, 0, EDQUOT},
      {"rename refused", FaultyCalls::Fault::Rename, 0, EACCES},
  };
  return cases;
}

// The two kinds of change: a closing book (sixteen slots) and the font (two keys).
enum class Change { CloseBook, Font };

class SettingsWriteFaults : public ::testing::TestWithParam<Change> {
 protected:
  void SetUp() override {
    m_path = m_folder.write("Pagorin.conf", SettingsFileText({3, 1, 0}));
    m_old = FileBytes(m_path);
  }

  // Makes the change with the given number, through a store and history that live meanwhile.
  bool change(SettingsFileStore& store, ReadingHistory& history, int number) {
    if (GetParam() == Change::CloseBook) {
      history.remember(100 + number, number);
      return history.entries()[0] == (HistoryEntry{100 + number, number});
    }
    SettingsBatch font;
    font.setBinary("Font", "ViewFont", std::vector<std::uint8_t>(60, static_cast<std::uint8_t>(number)));
    font.setInt("Font", "ViewFontColor", number);
    return store.write(font);
  }
  bool changeInMemory(SettingsFileStore& store, ReadingHistory& history, int number) {
    if (GetParam() == Change::CloseBook) {
      return history.lookup(100 + number) == number;
    }
    return store.readInt("Font", "ViewFontColor", -1) == number;
  }
  bool changeInFile(int number) {
    if (GetParam() == Change::CloseBook) {
      const Slots slots = StoredHistory(m_path);
      return std::any_of(slots.begin(), slots.end(), [&](const HistoryEntry& e) { return e.recordIndex == 100 + number; });
    }
    const SettingsFileStore reread(m_path);
    return reread.readInt("Font", "ViewFontColor", -1) == number;
  }

  TempDir m_folder;
  std::string m_path;
  std::string m_old;
};

TEST_P(SettingsWriteFaults, TheFileIsOldOrNewAndTheUserIsToldOnce) {
  for (FaultCase c : FaultCases()) {
    SCOPED_TRACE(c.name);
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << m_old;
    if (std::string(c.name) == "disk full before the last byte") {
      // The size of the new file, from a write that succeeds elsewhere.
      TempDir other;
      const std::string probe = other.write("Pagorin.conf", m_old);
      SettingsFileStore store(probe);
      ReadingHistory history(store);
      change(store, history, 1);
      c.failAtByte = FileBytes(probe).size() - 1;
    }
    FaultyCalls calls;
    calls.fault = c.fault;
    calls.failAtByte = c.failAtByte;
    calls.error = c.error;
    RecordingMessageBox messages;
    SettingsFileStore store(m_path, calls);
    store.setFailureMessages(&messages);
    ReadingHistory history(store);

    change(store, history, 1);
    EXPECT_EQ(FileBytes(m_path), m_old);
    EXPECT_EQ(FolderListing(m_folder.path().string()), "Pagorin.conf") << "no new file or lock left behind";
    EXPECT_TRUE(changeInMemory(store, history, 1));
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Error");
    EXPECT_EQ(messages.boxes()[0].text, "Cannot write the settings file " + m_path + ": " + std::strerror(c.error));
    EXPECT_EQ(messages.boxes()[0].buttons, MessageButtons::Ok);

    // The second failure of the session goes unreported.
    change(store, history, 2);
    EXPECT_EQ(FileBytes(m_path), m_old);
    EXPECT_EQ(messages.boxes().size(), 1u);

    // Once the disk takes writes again, the next change stores what had been kept back too.
    calls.fault = FaultyCalls::Fault::None;
    EXPECT_TRUE(change(store, history, 3));
    EXPECT_TRUE(changeInFile(3));
    if (GetParam() == Change::CloseBook) {
      EXPECT_TRUE(changeInFile(1) && changeInFile(2)) << "the closes that could not be saved are saved now";
      const Slots slots = StoredHistory(m_path);
      EXPECT_EQ(slots[0].recordIndex, 103);
      EXPECT_EQ(slots[1].recordIndex, 102);
      EXPECT_EQ(slots[2].recordIndex, 101);
      EXPECT_EQ(slots[3].recordIndex, 3);
    }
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
  ReadingHistory history(store);
  const auto inodeOf = [&] {
    struct stat info {};
    ::stat(m_path.c_str(), &info);
    return info.st_ino;
  };
  const ino_t before = inodeOf();
  EXPECT_TRUE(change(store, history, 1));
  EXPECT_NE(inodeOf(), before) << "a new file renamed over the old one, not the old one rewritten";
  EXPECT_TRUE(changeInFile(1));
  EXPECT_TRUE(messages.boxes().empty());
}

// Another copy holding the lock (or a program that never lets it go) costs a change a moment,
// not a frozen window: the change is kept and lands with the next one or at the end.
TEST_P(SettingsWriteFaults, ALockHeldElsewhereCostsAMomentAndTheChangeLandsLater) {
  struct Holder {
    const char* name;
    bool ours;
  };
  const Holder holders[] = {{"another copy", true}, {"another program", false}};
  enum class Retry { NextChange, Flush };
  for (const Holder& holder : holders) {
    for (const Retry retry : {Retry::NextChange, Retry::Flush}) {
      SCOPED_TRACE(std::string(holder.name) + (retry == Retry::NextChange ? ", next change" : ", flush"));
      std::ofstream(m_path, std::ios::binary | std::ios::trunc) << m_old;
      const std::string lockPath = m_path + ".lock";
      std::ofstream(lockPath, std::ios::binary | std::ios::trunc) << "2147483647\n";
      ChildProcess other(holder.ours ? SettingsLockHolderCommand(m_path, 0)
                                     : std::vector<std::string>{"flock", lockPath, "sh", "-c", "echo held; exec cat"});
      ASSERT_EQ(other.readLine(), "held");
      RecordingMessageBox messages;
      SettingsFileStore store(m_path);
      store.setFailureMessages(&messages);
      ReadingHistory history(store);

      const auto start = std::chrono::steady_clock::now();
      change(store, history, 1);
      // Before, every change waited ten seconds for the lock.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
      EXPECT_EQ(FileBytes(m_path), m_old);
      EXPECT_TRUE(changeInMemory(store, history, 1));
      ASSERT_EQ(messages.boxes().size(), 1u);
      EXPECT_EQ(messages.boxes()[0].text,
                "Cannot write the settings file " + m_path + ": " +
                    (holder.ours ? "another copy of Pagorin, process " + std::to_string(other.pid()) + ", holds the settings"
                                 : std::string("another program holds the settings")));
      change(store, history, 2);
      EXPECT_EQ(FileBytes(m_path), m_old);
      EXPECT_EQ(messages.boxes().size(), 1u);

      other.finish();
      if (retry == Retry::NextChange && GetParam() == Change::CloseBook) {
        EXPECT_TRUE(change(store, history, 3));
        EXPECT_TRUE(changeInFile(3));
      } else if (retry == Retry::NextChange) {
        // A change of other keys, so that the font that lands is the one kept back.
        EXPECT_TRUE(store.writeInt("CD", "CDdrive", 'F'));
      } else if (GetParam() == Change::CloseBook) {
        EXPECT_TRUE(history.flush());
      } else {
        EXPECT_TRUE(store.flush());
      }
      EXPECT_TRUE(changeInFile(2));
      if (GetParam() == Change::CloseBook) {
        EXPECT_TRUE(changeInFile(1)) << "every close kept back lands";
      }
      EXPECT_EQ(messages.boxes().size(), 1u);
      std::filesystem::remove(lockPath);
      EXPECT_EQ(FolderListing(m_folder.path().string()), "Pagorin.conf");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, SettingsWriteFaults, ::testing::Values(Change::CloseBook, Change::Font),
                         [](const auto& change) { return change.param == Change::CloseBook ? "CloseBook" : "Font"; });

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
    std::string text = SettingsFileText({3, 1, 0});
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

TEST_F(FullDisk, ACloseOnAFullOrNearlyFullDiskKeepsTheOldFileAndTellsTheUser) {
  for (const std::size_t freeBytes : {std::size_t{0}, std::size_t{4096}}) {
    SCOPED_TRACE(freeBytes == 0 ? "no byte free" : "one page free");
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << m_old;
    fillLeaving(freeBytes);
    RecordingMessageBox messages;
    {
      SettingsFileStore store(m_path);
      store.setFailureMessages(&messages);
      ReadingHistory history(store);
      history.remember(7, 70);
      EXPECT_EQ(FileBytes(m_path), m_old);
      ASSERT_EQ(messages.boxes().size(), 1u);
      EXPECT_EQ(messages.boxes()[0].text, "Cannot write the settings file " + m_path + ": " + std::strerror(ENOSPC));
      EXPECT_EQ(history.lookup(7), 70) << "the history in memory has the book all the same";

      // Room again: the next close saves both books.
      std::filesystem::remove(m_mount.file("filler"));
      history.remember(8, 80);
      const Slots slots = StoredHistory(m_path);
      EXPECT_EQ(slots[0], (HistoryEntry{8, 80}));
      EXPECT_EQ(slots[1], (HistoryEntry{7, 70}));
      EXPECT_EQ(slots[2], (HistoryEntry{3, 30}));
      EXPECT_EQ(messages.boxes().size(), 1u);
    }
    EXPECT_EQ(FolderListing(m_mount.path().string()), "Pagorin.conf");
  }
}

}  // namespace
