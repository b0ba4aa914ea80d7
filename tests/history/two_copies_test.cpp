// Two running copies of the program on one settings file keep each other's books.
#include "history/reading_history.h"
#include "platform/settings_file_store.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include "stored_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<int> Books(const Slots& slots) {
  std::vector<int> books;
  for (const HistoryEntry& entry : slots) {
    if (entry.recordIndex >= 0) {
      books.push_back(entry.recordIndex);
    }
  }
  return books;
}

TEST(TwoCopies, InterleavedClosesKeepEveryBookInClosingOrder) {
  TempDir folder;
  const std::string path = folder.write("Pagorin.conf", SettingsFileText({3, 1, 0}));
  // Both started before either closed a book: each has the history of the earlier runs.
  SettingsFileStore storeA(path);
  SettingsFileStore storeB(path);
  ReadingHistory a(storeA);
  ReadingHistory b(storeB);
  EXPECT_EQ(a.lookup(3), 30);
  EXPECT_EQ(b.lookup(3), 30);

  b.remember(4, 40);
  a.remember(5, 50);
  b.remember(1, 11);  // B's own earlier book, moved up in the list that A changed
  a.remember(6, 60);
  EXPECT_EQ(Books(StoredHistory(path)), (std::vector<int>{6, 1, 5, 4, 3, 0}));
  EXPECT_EQ(StoredHistory(path)[1], (HistoryEntry{1, 11}));
  // Each copy's history in memory is the list as it stored it last.
  EXPECT_EQ(Books(b.entries()), (std::vector<int>{1, 5, 4, 3, 0}));
  EXPECT_EQ(Books(a.entries()), (std::vector<int>{6, 1, 5, 4, 3, 0}));
}

TEST(TwoCopies, OtherChangesWriteOnlyTheirOwnKeys) {
  TempDir folder;
  const std::string path = folder.write("Pagorin.conf", SettingsFileText({3}));
  SettingsFileStore storeA(path);
  SettingsFileStore storeB(path);
  ReadingHistory a(storeA);
  a.remember(9, 90);
  // B still holds the history it read at start; its font change must not write it back.
  SettingsBatch font;
  font.setInt("Font", "ViewFontColor", 77);
  font.setBinary("Font", "ViewFont", std::vector<std::uint8_t>(60, 1));
  ASSERT_TRUE(storeB.write(font));
  ASSERT_TRUE(storeB.writeInt("CD", "CDdrive", 'E'));
  EXPECT_EQ(Books(StoredHistory(path)), (std::vector<int>{9, 3}));
  // And A's next close keeps B's font.
  a.remember(2, 20);
  const SettingsFileStore reread(path);
  EXPECT_EQ(reread.readInt("Font", "ViewFontColor", 0), 77);
  EXPECT_EQ(reread.readInt("CD", "CDdrive", 0), 'E');
  EXPECT_EQ(Books(StoredHistory(path)), (std::vector<int>{2, 9, 3}));
}

// The other copy, a process of its own closing `count` books from close number `first` on.
void CloseInAnotherCopy(const std::string& settings, int first, int count) {
  const char* folder = std::getenv("PAGORIN_BIN_DIR");
  ChildProcess other({std::string(folder != nullptr ? folder : ".") + "/history_closer", settings,
                      std::to_string(first), std::to_string(count)});
  ASSERT_TRUE(other.started());
  ASSERT_EQ(other.finish(), 0);
}

TEST(TwoCopies, TheHistoryWindowAndStoredPlacesShowTheOtherCopysCloses) {
  TempDir folder;
  const std::string path = folder.write("Pagorin.conf", SettingsFileText({3, 1, 0}));
  SettingsFileStore store(path);
  ReadingHistory history(store);
  EXPECT_EQ(Books(history.entries()), (std::vector<int>{3, 1, 0}));

  // Close number i closes book i % 23 at line i: 100 and 123 both close book 8, and leave files
  // of one size, written as fast as one process after another can.
  for (const int close : {100, 123}) {
    SCOPED_TRACE(close);
    CloseInAnotherCopy(path, close, 1);
    EXPECT_EQ(history.lookup(8), close) << "a book opened now starts where the other copy left it";
    history.load();  // as the history window does when it opens
    EXPECT_EQ(Books(history.entries()), (std::vector<int>{8, 3, 1, 0}));
    EXPECT_EQ(store.readText("History", "0", ""), "8 " + std::to_string(close));
  }
  // This copy's own close goes in front of the other's.
  history.remember(1, 12);
  EXPECT_EQ(Books(StoredHistory(path)), (std::vector<int>{1, 8, 3, 0}));
}

}  // namespace
