/*
 * Checks where a disc's index is kept, how it is named and what becomes of the disc's earlier
 * indexes. The tests hand IndexSetFor a temporary folder, a disc marker and a catalogue hash, then
 * look at which paths exist. The path it returns need not exist yet: opening an IndexSet on it
 * makes the set. An index must be closed before its takeover is tried, and the last test holds one
 * open in another process to show the opposite case.
 */
#include "search/index_location.h"
#include "search/index_set.h"
#include "search/search_index.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

// Puts an environment variable back when the test ends, also after a failed check, so later tests
// in the process see the value they started with.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : m_name(name) {
    const char* value = std::getenv(name);
    // The value is copied at once, because a later setenv may invalidate the pointer getenv
    // returned. A null leaves m_value empty, which the destructor takes as "was not set", unlike a
    // variable set to an empty string.
    if (value != nullptr) {
      m_value = value;
    }
  }
  ~SavedVariable() {
    if (m_value) {
      ::setenv(m_name, m_value->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  // The pointer is kept, not the characters, so the name must outlive the object; string literals
  // do.
  const char* m_name;
  std::optional<std::string> m_value;
};

TEST(IndexLocation, TheFolderFollowsXdgDataHomeAndFallsBackToTheHome) {
  SavedVariable data("XDG_DATA_HOME");
  SavedVariable home("HOME");
  ::setenv("HOME", "/home/reader", 1);
  ::setenv("XDG_DATA_HOME", "/data/here", 1);
  EXPECT_EQ(IndexFolder(), std::filesystem::path("/data/here/Pagorin/index"));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // A relative XDG_DATA_HOME counts as none at all, so the result is the same as with the variable
  // unset.
  EXPECT_EQ(IndexFolder(), std::filesystem::path("/home/reader/.local/share/Pagorin/index"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(IndexFolder(), std::filesystem::path("/home/reader/.local/share/Pagorin/index"));
}

TEST(IndexLocation, TheNameIsTheDiscsMarkerAndItsCataloguesHash) {
  const std::string hash = CatalogueHash("catalogue bytes");
  EXPECT_EQ(hash.size(), 16U);
  EXPECT_NE(hash, CatalogueHash("catalogue bytez"));
  EXPECT_EQ(hash, CatalogueHash("catalogue bytes"));
  EXPECT_EQ(IndexSetName("DISK1", hash), "DISK1-" + hash + ".index");
  // Dots, slashes, backslashes and spaces each become one underscore, so "../" gives three, and a
  // marker cannot lead out of the index folder.
  EXPECT_EQ(IndexSetName("../a b/\\c", hash), "___a_b__c-" + hash + ".index");
  EXPECT_EQ(IndexSetName("", hash), "disc-" + hash + ".index");
}

TEST(IndexLocation, ANewCatalogueTakesOverTheIndexOfItsDiscsEarlierOne) {
  TempDir dir;
  const auto first = IndexSetFor(dir.path(), "DISK1", CatalogueHash("old"));
  {
    // The scope closes the set before the new catalogue asks for it.
    IndexSet index(first, InFiles(2));
    ASSERT_TRUE(IndexAll(index, {Book(0, "Старый маяк"), Book(1, "Новый маяк")}));
  }
  const auto other = IndexSetFor(dir.path(), "DISK2", CatalogueHash("other"));
  { IndexSet index(other); }

  const auto second = IndexSetFor(dir.path(), "DISK1", CatalogueHash("new"));
  EXPECT_EQ(second.filename(), IndexSetName("DISK1", CatalogueHash("new")));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(other));
  // No file count is given here, yet the set has the two files made above, with both books still
  // in them.
  IndexSet index(second);
  EXPECT_EQ(index.shardCount(), 2U);
  EXPECT_EQ(index.shard(1).opening(), SearchIndex::Opening::Opened);
  EXPECT_THAT(index.message(), ::testing::IsEmpty());
  EXPECT_THAT(Found(index, "маяк"), ::testing::UnorderedElementsAre(0, 1));
  EXPECT_EQ(IndexSetFor(dir.path(), "DISK1", CatalogueHash("new")), second);
}

// Earlier versions kept a disc's index in one file: it goes, without a word, and the set is made.
TEST(IndexLocation, AnIndexInOneFileOfAnEarlierVersionMakesWayForTheSet) {
  TempDir dir;
  const std::string hash = CatalogueHash("catalogue");
  const std::filesystem::path earlier = dir.path() / ("DISK1-" + hash + ".sqlite");
  const std::filesystem::path older = dir.path() / ("DISK1-" + CatalogueHash("older") + ".sqlite");
  const std::filesystem::path otherDisc = dir.path() / ("DISK2-" + hash + ".sqlite");
  for (const auto& path : {earlier, older, otherDisc}) {
    SearchIndex index(path.string());
    ASSERT_TRUE(IndexAll(index, {Book(0, "Старый маяк")}));
  }
  const auto set = IndexSetFor(dir.path(), "DISK1", hash);
  EXPECT_EQ(set.filename(), IndexSetName("DISK1", hash));
  // SQLite's write-ahead log and shared memory files, and the lock file, must go along with the
  // database itself.
  for (const char* suffix : {"", "-wal", "-shm", ".lock"}) {
    EXPECT_FALSE(std::filesystem::exists(earlier.string() + suffix)) << suffix;
    EXPECT_FALSE(std::filesystem::exists(older.string() + suffix)) << suffix;
  }
  // The hash is the same but the marker is not: what goes is chosen by the disc.
  EXPECT_TRUE(std::filesystem::exists(otherDisc));
  IndexSet index(set);
  EXPECT_TRUE(index.usable());
  EXPECT_THAT(index.message(), ::testing::IsEmpty());
  EXPECT_EQ(index.indexedCount(), 0U);
}

TEST(IndexLocation, AnIndexInUseByAnotherCopyIsNotTakenOver) {
  TempDir dir;
  const auto first = IndexSetFor(dir.path(), "DISK1", CatalogueHash("old"));
  // The child tells through ready that it has the set open; the parent tells through done that the
  // child may leave.
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child makes the set and keeps it open until the parent writes to done. It leaves by
    // _exit, so neither the parent's TempDir nor the test framework is torn down twice.
    IndexSet index(first);
    (void)!::write(ready[1], "x", 1);
    char byte = 0;
    (void)!::read(done[0], &byte, 1);
    ::_exit(index.isWriter() ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const auto second = IndexSetFor(dir.path(), "DISK1", CatalogueHash("new"));
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child exits with 0 if it was still the writer after the takeover was tried.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) {
    ::close(fd);
  }
}

}  // namespace
