// The sealed copy reads its source on a thread of its own: the caller sees the chunks as they
// come, a cancel gives up even inside a read that does not return, and a source too large for
// memory is refused before anything of it is read.
#include "platform/sealed_copy.h"

#include "platform/cancel_signal.h"
#include "support/held_disc.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  }
  return bytes;
}

// Writes `text` at the end of the file (a change of its length shows whatever the clock's grain).
bool AppendTo(const std::string& path, std::string_view text) {
  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const bool written = writer >= 0 && ::write(writer, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (writer >= 0) {
    ::close(writer);
  }
  return written;
}

// A source that fails its read at a given offset, as a scratched sector would.
class ScratchedSource final : public CopySource {
 public:
  ScratchedSource(std::shared_ptr<CopySource> source, std::uint64_t badOffset)
      : m_source(std::move(source)), m_badOffset(badOffset) {}
  bool open(std::uint64_t& size, std::string& error) override { return m_source->open(size, error); }
  bool read(std::uint64_t offset, std::size_t length, char* into, std::string& error) override {
    if (offset <= m_badOffset && m_badOffset < offset + length) {
      error = "Input/output error";
      return false;
    }
    return m_source->read(offset, length, into, error);
  }

 private:
  std::shared_ptr<CopySource> m_source;
  std::uint64_t m_badOffset;
};

TEST(SealedCopy, TheWholeFileArrivesInChunksThatTheCallerSeesAndTheCopyIsSealed) {
  TempDir dir;
  const std::string bytes = Pattern(2 * SealedCopy::kChunk + 12345);
  const std::string path = dir.write("BOOK.RAR", bytes);
  std::uint64_t announced = 0;
  std::vector<std::uint64_t> moves;
  const std::thread::id caller = std::this_thread::get_id();
  bool allOnTheCaller = true;
  CopyWatch watch;
  watch.started = [&](std::uint64_t size) {
    announced = size;
    allOnTheCaller = allOnTheCaller && std::this_thread::get_id() == caller;
  };
  watch.advanced = [&](std::uint64_t done) {
    moves.push_back(done);
    allOnTheCaller = allOnTheCaller && std::this_thread::get_id() == caller;
  };
  SealedCopy::Made made = SealedCopy::make(FileCopySource(path), watch);
  ASSERT_EQ(made.outcome, CopyOutcome::Copied) << made.error;
  ASSERT_TRUE(made.copy);
  EXPECT_EQ(announced, bytes.size());
  EXPECT_EQ(made.copy->size(), bytes.size());
  EXPECT_TRUE(allOnTheCaller);
  EXPECT_EQ(std::accumulate(moves.begin(), moves.end(), std::uint64_t{0}), bytes.size());
  ASSERT_FALSE(moves.empty());
  for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
    EXPECT_EQ(moves[i] % SealedCopy::kChunk, 0u) << "the caller hears of whole chunks";
  }
  EXPECT_EQ(ReadWholeFile(made.copy->path()), bytes);
  EXPECT_EQ(::pwrite(made.copy->fd(), "x", 1, 0), -1);
  EXPECT_NE(::ftruncate(made.copy->fd(), 10), 0);
  EXPECT_EQ(::fcntl(made.copy->fd(), F_GET_SEALS) & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL),
            F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
}

TEST(SealedCopy, WhatCannotBeCopiedSaysWhy) {
  TempDir dir;
  const std::string path = dir.write("BOOK.RAR", Pattern(3 * SealedCopy::kChunk));
  struct Case {
    const char* name;
    std::shared_ptr<CopySource> source;
    std::uint64_t limit;
    CopyOutcome outcome;
    const char* reason;  // part of the error, for a failure
  };
  const Case cases[] = {
      {"no such file", FileCopySource(dir.file("MISSING.RAR")), SealedCopy::kSizeLimit, CopyOutcome::Failed,
       "No such file"},
      {"a folder", FileCopySource(dir.path().string()), SealedCopy::kSizeLimit, CopyOutcome::Failed, ""},
      {"a bad sector in the second chunk", std::make_shared<ScratchedSource>(FileCopySource(path), SealedCopy::kChunk + 5),
       SealedCopy::kSizeLimit, CopyOutcome::Failed, "Input/output error"},
      {"larger than memory may hold", FileCopySource(path), 3 * SealedCopy::kChunk - 1, CopyOutcome::TooLarge, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::uint64_t moved = 0;
    CopyWatch watch;
    watch.advanced = [&](std::uint64_t done) { moved += done; };
    const SealedCopy::Made made = SealedCopy::make(test.source, watch, test.limit);
    EXPECT_EQ(made.outcome, test.outcome);
    EXPECT_FALSE(made.copy);
    EXPECT_NE(made.error.find(test.reason), std::string::npos) << made.error;
    if (test.outcome == CopyOutcome::TooLarge) {
      EXPECT_EQ(made.size, 3 * SealedCopy::kChunk);
      EXPECT_EQ(moved, 0u) << "nothing of a file too large is read";
    }
  }
}

TEST(SealedCopy, ACancelGivesUpInsideAReadThatDoesNotReturn) {
  TempDir dir;
  const std::string path = dir.write("BOOK.RAR", Pattern(SealedCopy::kChunk + 1));
  HeldDisc disc;
  CancelSignal cancel;
  CopyWatch watch;
  watch.cancel = &cancel;
  // The reader cancels once the disc is seen not to answer.
  std::thread reader([&] {
    while (!disc.holding()) {
      std::this_thread::yield();
    }
    cancel.request();
  });
  const SealedCopy::Made made = SealedCopy::make(disc.wrap(FileCopySource(path)), watch);
  const bool stillHeld = disc.holding();
  reader.join();
  EXPECT_EQ(made.outcome, CopyOutcome::Cancelled);
  EXPECT_FALSE(made.copy);
  EXPECT_TRUE(stillHeld) << "the copy returned only once the read had";
  EXPECT_EQ(disc.readsDone(), 0);
  // Let go, the abandoned reading thread ends on its own.
  disc.release();
}

TEST(SealedCopy, ADiscThatAnswersLateIsWaitedFor) {
  TempDir dir;
  const std::string bytes = Pattern(100'000);
  const std::string path = dir.write("BOOK.RAR", bytes);
  HeldDisc disc(std::chrono::milliseconds(300));  // never let go: the read answers after its wait
  CancelSignal cancel;
  CopyWatch watch;
  watch.cancel = &cancel;
  const SealedCopy::Made made = SealedCopy::make(disc.wrap(FileCopySource(path)), watch);
  ASSERT_EQ(made.outcome, CopyOutcome::Copied) << made.error;
  EXPECT_EQ(ReadWholeFile(made.copy->path()), bytes);
}

}  // namespace

namespace {

// Pins a file's pages in memory while it lives, so that a test knows they are there.
class PinnedFile {
 public:
  explicit PinnedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > 0) {
      m_size = static_cast<std::size_t>(info.st_size);
      m_pages = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
      pinned = m_pages != MAP_FAILED && ::mlock(m_pages, m_size) == 0;
    }
    if (fd >= 0) {
      ::close(fd);
    }
  }
  ~PinnedFile() {
    if (m_pages != MAP_FAILED && m_pages != nullptr) {
      ::munmap(m_pages, m_size);
    }
  }
  bool pinned = false;

 private:
  void* m_pages = nullptr;
  std::size_t m_size = 0;
};

ino_t InodeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// A file of a local disc that is in memory already is given as it is where the caller allows it,
// and tells when it is written; without the caller's leave, and for any other source, it is copied.
TEST(SealedCopy, AFileInMemoryIsGivenAsItIsOnlyWhereAllowedAndTellsWhenItIsWritten) {
  TempDir dir;
  const std::string bytes = Pattern(SealedCopy::kChunk + 777);
  const std::string path = dir.write("BOOK.RAR", bytes);
  const PinnedFile pin(path);
  if (!pin.pinned) {
    GTEST_SKIP() << "the file's pages cannot be held in memory here";
  }
  struct Case {
    const char* name;
    std::shared_ptr<CopySource> source;
    bool allowed;
    bool givenAsItIs;
  };
  const Case cases[] = {
      {"allowed", FileCopySource(path), true, true},
      {"not allowed", FileCopySource(path), false, false},
      {"a source that is not a file", std::make_shared<ScratchedSource>(FileCopySource(path), bytes.size() + 1), true,
       false},
  };
  const ino_t file = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ino_t inode = InodeOf(fd);
    ::close(fd);
    return inode;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t told = 0;
    CopyWatch watch;
    watch.mayUseSource = c.allowed;
    watch.advanced = [&](std::uint64_t done) { told += done; };
    const SealedCopy::Made made = SealedCopy::make(c.source, watch);
    ASSERT_EQ(made.outcome, CopyOutcome::Copied) << made.error;
    EXPECT_EQ(made.copy->isSource(), c.givenAsItIs);
    EXPECT_EQ(InodeOf(made.copy->fd()) == file, c.givenAsItIs);
    EXPECT_EQ(ReadWholeFile(made.copy->path()), bytes);
    EXPECT_EQ(told, bytes.size()) << "the bar reaches its end either way";
    EXPECT_TRUE(made.copy->unchanged());
  }
  CopyWatch allowed;
  allowed.mayUseSource = true;
  const SealedCopy::Made asItIs = SealedCopy::make(FileCopySource(path), allowed);
  const SealedCopy::Made copied = SealedCopy::make(FileCopySource(path), {});
  ASSERT_TRUE(asItIs.copy && copied.copy);
  ASSERT_TRUE(asItIs.copy->isSource());
  // Written at its end (a change of its length shows whatever the clock's grain): only the file
  // given as it is shows it.
  ASSERT_TRUE(AppendTo(path, "changed"));
  EXPECT_FALSE(asItIs.copy->unchanged());
  EXPECT_TRUE(copied.copy->unchanged());
  EXPECT_EQ(ReadWholeFile(copied.copy->path()), bytes);
}

namespace {

// A file written after it was opened and its pages found in memory, before the caller has it.
class WrittenBeforeTheHandover final : public CopySource {
 public:
  explicit WrittenBeforeTheHandover(std::string path) : m_path(path), m_source(FileCopySource(std::move(path))) {}
  bool open(std::uint64_t& size, std::string& error) override { return m_source->open(size, error); }
  bool read(std::uint64_t offset, std::size_t length, char* into, std::string& error) override {
    return m_source->read(offset, length, into, error);
  }
  std::optional<OwnBytes> bytesInMemory() override {
    std::optional<OwnBytes> own = m_source->bytesInMemory();
    written = AppendTo(m_path, "changed");
    return own;
  }
  bool written = false;

 private:
  std::string m_path;
  std::shared_ptr<CopySource> m_source;
};

}  // namespace

// The stamp that tells a write is the file's as it was opened: a write before the reader even got
// the file shows as well as one while it reads.
TEST(SealedCopy, AFileWrittenBeforeItIsHandedOverShowsAsWritten) {
  TempDir dir;
  const std::string path = dir.write("BOOK.RAR", Pattern(SealedCopy::kChunk + 777));
  const PinnedFile pin(path);
  if (!pin.pinned) {
    GTEST_SKIP() << "the file's pages cannot be held in memory here";
  }
  const auto source = std::make_shared<WrittenBeforeTheHandover>(path);
  CopyWatch allowed;
  allowed.mayUseSource = true;
  const SealedCopy::Made made = SealedCopy::make(source, allowed);
  ASSERT_EQ(made.outcome, CopyOutcome::Copied) << made.error;
  ASSERT_TRUE(source->written);
  ASSERT_TRUE(made.copy->isSource());
  EXPECT_FALSE(made.copy->unchanged());
}

// Once a reading thread has found a folder on a local disc, a file of it that is in memory is
// handed over on the caller's thread, its path looked up from memory only; a name that is a
// link, a folder put in the old one's place, or a caller that wants a copy goes the long way and
// still gets its own bytes.
TEST(SealedCopy, AFileOfAFolderFoundOnALocalDiscIsGivenWithoutAReadingThreadWhileItIsThatFolder) {
  TempDir dir;
  const std::string first = Pattern(5000);
  const std::string second = Pattern(SealedCopy::kChunk + 99);
  const std::string firstPath = dir.write("BOOKS/A.RAR", first);
  const std::string secondPath = dir.write("BOOKS/B.RAR", second);
  const PinnedFile pinFirst(firstPath);
  const PinnedFile pinSecond(secondPath);
  if (!pinFirst.pinned || !pinSecond.pinned) {
    GTEST_SKIP() << "the files' pages cannot be held in memory here";
  }
  CopyWatch allowed;
  allowed.mayUseSource = true;
  const SealedCopy::Made found = SealedCopy::make(FileCopySource(firstPath), allowed);
  ASSERT_EQ(found.outcome, CopyOutcome::Copied) << found.error;
  if (!found.copy->isSource()) {
    GTEST_SKIP() << "the temporary folder is on no local disc here";
  }
  EXPECT_TRUE(found.readingThread) << "the folder was not known yet";

  std::uint64_t told = 0;
  CopyWatch watched = allowed;
  watched.advanced = [&](std::uint64_t done) { told += done; };
  SealedCopy::Made known = SealedCopy::make(FileCopySource(secondPath), watched);
  ASSERT_EQ(known.outcome, CopyOutcome::Copied) << known.error;
  EXPECT_FALSE(known.readingThread);
  ASSERT_TRUE(known.copy->isSource());
  EXPECT_EQ(known.size, second.size());
  EXPECT_EQ(told, second.size()) << "the bar reaches its end";
  EXPECT_EQ(ReadWholeFile(known.copy->path()), second);
  EXPECT_TRUE(known.copy->unchanged());
  ASSERT_TRUE(AppendTo(secondPath, "changed"));
  EXPECT_FALSE(known.copy->unchanged());

  const SealedCopy::Made copied = SealedCopy::make(FileCopySource(firstPath), {});
  ASSERT_TRUE(copied.copy);
  EXPECT_TRUE(copied.readingThread);
  EXPECT_FALSE(copied.copy->isSource());

  const std::string linkPath = dir.file("BOOKS/LINK.RAR");
  ASSERT_EQ(::symlink(firstPath.c_str(), linkPath.c_str()), 0);
  const SealedCopy::Made linked = SealedCopy::make(FileCopySource(linkPath), allowed);
  ASSERT_TRUE(linked.copy);
  EXPECT_TRUE(linked.readingThread);
  EXPECT_EQ(ReadWholeFile(linked.copy->path()), first);

  // Another folder under the same name: its file, not the old folder's.
  std::filesystem::rename(dir.path() / "BOOKS", dir.path() / "OLD");
  const std::string other = Pattern(7000).replace(0, 5, "OTHER");
  dir.write("BOOKS/A.RAR", other);
  const PinnedFile pinOther(firstPath);
  const SealedCopy::Made replaced = SealedCopy::make(FileCopySource(firstPath), allowed);
  ASSERT_TRUE(replaced.copy);
  EXPECT_TRUE(replaced.readingThread);
  EXPECT_EQ(ReadWholeFile(replaced.copy->path()), other);
}

// A file whose pages are not all in memory is copied, whether its folder is known or not: the
// worker must never wait on the disc.
TEST(SealedCopy, AFileNotWhollyInMemoryIsCopied) {
  TempDir dir;
  const std::string known = dir.write("BOOKS/A.RAR", Pattern(5000));
  const std::string bytes = Pattern(3 * SealedCopy::kChunk);
  const std::string path = dir.write("BOOKS/B.RAR", bytes);
  CopyWatch allowed;
  allowed.mayUseSource = true;
  const SealedCopy::Made first = SealedCopy::make(FileCopySource(known), allowed);  // the folder is known now
  ASSERT_TRUE(first.copy);
  // Written back and then dropped from the page cache, all but its first page read again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fdatasync(fd), 0);
  ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  char page[1];
  ASSERT_EQ(::pread(fd, page, 1, 0), 1);
  void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  std::vector<unsigned char> resident((bytes.size() + 4095) / 4096);
  ASSERT_EQ(::mincore(mapped, bytes.size(), resident.data()), 0);
  ::munmap(mapped, bytes.size());
  ::close(fd);
  if (std::all_of(resident.begin(), resident.end(), [](unsigned char p) { return (p & 1) != 0; })) {
    GTEST_SKIP() << "the file's pages cannot be dropped from memory here";
  }
  const SealedCopy::Made made = SealedCopy::make(FileCopySource(path), allowed);
  ASSERT_EQ(made.outcome, CopyOutcome::Copied) << made.error;
  EXPECT_FALSE(made.copy->isSource());
  EXPECT_EQ(ReadWholeFile(made.copy->path()), bytes);
}
