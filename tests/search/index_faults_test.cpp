#include "full_disk_vfs.h"
#include "search/search_index.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A text of `words` words that no other call gives, so that the index grows with each.
std::string DistinctText(int seed, int words) {
  static const char* const kSyllables[] = {"ба", "ве", "ги", "до", "жу", "зы", "ка", "ло", "му", "ны",
                                           "по", "ри", "су", "ти", "фа", "хо"};
  std::string text;
  unsigned value = static_cast<unsigned>(seed) * 2654435761U;
  for (int i = 0; i < words; ++i) {
    value = value * 1103515245U + 12345U;
    for (unsigned v = value >> 8, n = 0; n < 4; ++n, v >>= 4) {
      text += kSyllables[v & 15];
    }
    text += i % 12 == 11 ? ". " : " ";
  }
  return Utf8ToAnsi(text);
}

std::vector<FixtureBook> Committed() {
  return {Book(0, "Море шумело у старого маяка."), Book(1, "Маяк светил кораблям всю ночь.")};
}

// Runs f in a child process and gives its exit code (or 128 + the signal that ended it).
template <typename F>
int InChild(F f) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(f());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SearchIndexFaults, AKillInTheMiddleOfATransactionLeavesAnIndexThatOpensAndGoesOn) {
  TempDir dir;
  const std::string path = dir.file("disc.sqlite");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    SearchIndex index(path);
    if (!IndexAll(index, Committed()) || index.begin() != WriteStatus::Ok) {
      ::_exit(1);
    }
    for (int i = 2;; ++i) {
      FixtureBook book = Book(i, "");
      book.text = DistinctText(i, 3000);
      if (index.add(book.book, book.text) != WriteStatus::Ok) {
        ::_exit(2);
      }
      if (i == 40) {
        (void)!::write(ready[1], "x", 1);  // well inside the open transaction
      }
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ASSERT_TRUE(WIFSIGNALED(status));

  SearchIndex index(path);
  EXPECT_EQ(index.opening(), SearchIndex::Opening::Opened);
  EXPECT_TRUE(index.isWriter());
  EXPECT_EQ(index.indexedCount(), 2U);
  EXPECT_THAT(Found(index, "маяк"), ::testing::UnorderedElementsAre(0, 1));
  std::vector<FixtureBook> all = Committed();
  all.push_back(Book(2, "Новый день начался у маяка."));
  const auto missing = index.booksToIndex(BooksOf(all));
  ASSERT_EQ(missing.size(), 1U);
  EXPECT_EQ(missing[0].record, 2);
  ASSERT_TRUE(IndexAll(index, {all[2]}));
  EXPECT_THAT(Found(index, "маяк"), ::testing::UnorderedElementsAre(0, 1, 2));
}

TEST(SearchIndexFaults, ASecondCopySearchesButDoesNotWrite) {
  TempDir dir;
  const std::string path = dir.file("disc.sqlite");
  std::optional<SearchIndex> first(std::in_place, path);
  ASSERT_TRUE(first->isWriter());
  ASSERT_TRUE(IndexAll(*first, Committed()));

  // 0: it searched and was refused the writing; other codes tell what went wrong.
  const int second = InChild([&] {
    SearchIndex copy(path);
    if (copy.isWriter() || copy.opening() != SearchIndex::Opening::Opened) {
      return 1;
    }
    if (Found(copy, "маяк").size() != 2) {
      return 2;
    }
    if (copy.begin() != WriteStatus::NotWriter || copy.add(Book(5, "x").book, "x") != WriteStatus::NotWriter) {
      return 3;
    }
    return 0;
  });
  EXPECT_EQ(second, 0);

  // Once the first copy has gone, the next one writes.
  first.reset();
  EXPECT_EQ(InChild([&] { return SearchIndex(path).isWriter() ? 0 : 1; }), 0);
}

// A spare worker is spawned on a thread of its own whenever one is taken: a child on its way to
// exec holds a copy of every descriptor, the index's lock among them.
TEST(SearchIndexFaults, AnIndexClosedWhileAnotherThreadSpawnsLeavesTheNextOneTheWriter) {
  TempDir dir;
  const std::string path = dir.file("disc.sqlite");
  std::atomic<bool> done{false};
  std::thread spawner([&] {
    char* arguments[] = {const_cast<char*>("true"), nullptr};
    while (!done) {
      pid_t child = 0;
      if (::posix_spawnp(&child, "true", nullptr, nullptr, arguments, environ) == 0) {
        ::waitpid(child, nullptr, 0);
      }
    }
  });
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    refused += SearchIndex(path).isWriter() ? 0 : 1;
  }
  done = true;
  spawner.join();
  EXPECT_EQ(refused, 0);
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() / "small";
    std::filesystem::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) {
      ::umount2(folder.c_str(), MNT_DETACH);
    }
  }
  TempDir dir;
  std::filesystem::path folder;
  bool mounted = false;
};

// Indexes the committed books, then more until the disk is full; then search goes on over what
// was committed, in this copy and the next.
void FillTheDisk(const std::string& path, const SearchIndex::Options& options, void (*limit)()) {
  std::optional<SearchIndex> opened(std::in_place, path, options);
  SearchIndex& index = *opened;
  ASSERT_TRUE(index.usable());
  ASSERT_TRUE(IndexAll(index, Committed()));
  limit();
  ASSERT_EQ(index.begin(), WriteStatus::Ok);
  WriteStatus status = WriteStatus::Ok;
  int added = 0;
  for (int i = 2; i < 400 && status == WriteStatus::Ok; ++i) {
    FixtureBook book = Book(i, "");
    book.text = DistinctText(i, 2000);
    status = index.add(book.book, book.text);
    added += status == WriteStatus::Ok ? 1 : 0;
  }
  if (status == WriteStatus::Ok) {
    status = index.commit();
  }
  ASSERT_EQ(status, WriteStatus::DiskFull) << "after " << added << " books";
  EXPECT_THAT(index.writeError(), ::testing::HasSubstr("Нет места на диске"));
  EXPECT_THAT(Found(index, "маяк"), ::testing::UnorderedElementsAre(0, 1));
  EXPECT_EQ(index.indexedCount(), 2U);

  opened.reset();
  SearchIndex reopened(path, options);
  EXPECT_EQ(reopened.opening(), SearchIndex::Opening::Opened);
  EXPECT_THAT(Found(reopened, "маяк"), ::testing::UnorderedElementsAre(0, 1));
}

TEST_F(FullDisk, StopsIndexingWithOneErrorAndSearchGoesOnOverWhatIsCommitted) {
  FillTheDisk((folder / "disc.sqlite").string(), SearchIndex::Options{}, [] {});
}

TEST(FullDiskSeam, StopsIndexingWithOneErrorAndSearchGoesOnOverWhatIsCommitted) {
  RegisterFullDiskVfs();
  TempDir dir;
  SearchIndex::Options options;
  options.vfs = kFullDiskVfs;
  FillTheDisk(dir.file("disc.sqlite"), options, [] { SetWriteBudget(512 * 1024); });
  SetWriteBudget(-1);
}

}  // namespace
