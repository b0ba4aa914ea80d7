// Closes that could not be saved (a failing disk, another copy holding the settings) are kept
// and saved, in their order, with the next close or when the program ends.
#include "history/reading_history.h"
#include "platform/settings_file_store.h"
#include "support/child_process.h"
#include "support/faulty_file_calls.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

#include "stored_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each way of failing runs twice, once recovering through flush and once through a further
// remember.
TEST(UnsavedCloses, AreSavedInOrderWithTheNextCloseOrAtTheEnd) {
  struct Way {
    std::string name;
    FaultyCalls::Fault fault;  // None: another copy holds the lock
    int error;
  };
  // This way injects no fault; its Fault::None tells the loop to start a process that holds the
  // lock.
  std::vector<Way> ways = {{"another copy holds the settings", FaultyCalls::Fault::None, 0}};
  for (const FaultCase& c : FaultCases()) {
    if (!c.atLastByte) {
      ways.push_back({c.name, c.fault, c.error});
    }
  }
  for (const Way& way : ways) {
    for (const bool atTheEnd : {false, true}) {
      SCOPED_TRACE(way.name + (atTheEnd ? ", at the end" : ", next close"));
      TempDir folder;
      const std::string path = folder.write("Pagorin.conf", SettingsFileText({3, 1, 0}));
      const std::string old = FileBytes(path);
      FaultyCalls calls;
      calls.fault = way.fault;
      calls.error = way.error;
      std::unique_ptr<ChildProcess> other;
      if (way.fault == FaultyCalls::Fault::None) {
        other = std::make_unique<ChildProcess>(SettingsLockHolderCommand(path, 0));
        // Waiting for "held" makes sure the lock is taken before the first close is tried.
        ASSERT_EQ(other->readLine(), "held");
      }
      SettingsFileStore store(path, calls);
      ReadingHistory history(store);
      // Both closes fail to reach the file, which keeps its bytes, while lookups answer from
      // memory.
      history.remember(101, 1);
      history.remember(102, 2);
      EXPECT_EQ(FileBytes(path), old);
      EXPECT_EQ(history.lookup(101), 1);
      EXPECT_EQ(history.lookup(102), 2);
      EXPECT_FALSE(history.flush()) << "not yet";

      // Removes either obstacle: the store sees the cleared fault through calls, and the lock
      // holder goes with its object.
      calls.fault = FaultyCalls::Fault::None;
      other.reset();
      // Newest first: 102 was closed after 101, and 103, if closed, goes in front of both.
      std::vector<std::int32_t> expected = {102, 101, 3, 1, 0};
      if (atTheEnd) {
        EXPECT_TRUE(history.flush());
      } else {
        history.remember(103, 3);
        expected.insert(expected.begin(), 103);
      }
      const Slots slots = StoredHistory(path);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(slots[i].recordIndex, expected[i]) << "slot " << i;
      }
      // With nothing pending, flush reports success.
      EXPECT_TRUE(history.flush()) << "nothing left over";
      // Failed attempts must leave no other file beside the settings.
      EXPECT_EQ(FolderListing(folder.path().string()), "Pagorin.conf");
    }
  }
}

}  // namespace
