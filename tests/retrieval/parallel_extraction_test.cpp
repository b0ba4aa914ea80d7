// Books unpacked on several threads at once, each by a worker process of its own: every thread
// gets its own book's text, its own messages and its own cancel, and none waits for another.
#include "retrieval/book_extraction.h"

#include "platform/cancel_signal.h"
#include "platform/progress.h"
#include "retrieval/extracted_text.h"
#include "retrieval/unrar_library.h"
#include "support/dbase_writer.h"
#include "support/md5.h"
#include "support/rar_write_options.h"
#include "support/rar_writer.h"
#include "support/recorders.h"
#include "support/spare_workers.h"
#include "support/temp_dir.h"

#include "built_unrar_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

BookArchiveLocation At(const std::string& path) { return BookArchiveLocation{path, path, path}; }

// A text that no other book of the test holds anywhere: its number on every line.
std::string NumberedText(std::size_t number, std::size_t length) {
  const std::string line = Utf8ToOem("Книга " + std::to_string(number) + ": жили-были дед да баба.\r\n");
  std::string text;
  while (text.size() < length) {
    text.append(line, 0, std::min(line.size(), length - text.size()));
  }
  return text;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Book {
  std::string path;
  std::optional<std::string> text;  // what it unpacks to; nothing: it fails
  std::string md5;                  // of the text, for a real archive whose text the test does not hold
  std::string message;              // the one message of a failing book
};

// What one thread's extraction gave.
struct Outcome {
  std::optional<std::string> text;
  RecordingMessageBox messages;
};

class ParallelExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BuiltUnrarLibrary().empty()) << "libunrar.so has not been built beside the tests";
  }

  TempDir m_folder;
};

// Eight threads, started together, each through several books of its own: stored books of many
// pieces whose text names their own number, real archives of each compression, and on one
// thread books whose data is damaged. Each thread gets exactly its own books' texts and only its
// own messages; the damaged books fail alone.
TEST_F(ParallelExtraction, EachThreadGetsExactlyItsOwnTextAndOnlyItsOwnMessages) {
  std::vector<Book> real;
  const std::filesystem::path fixtures = RarFixtureFolder();
  if (!fixtures.empty()) {
    struct Fixture {
      const char* file;
      const char* md5;
    };
    // Texts of the real corpus, one of each kind of compression.
    const Fixture known[] = {{"lipsum_rar4_ppmd.rar", "9a33a1213ad4e76f3b12b8352a8069a0"},
                             {"lipsum_rar4_max.rar", "9a33a1213ad4e76f3b12b8352a8069a0"},
                             {"libarchive_rar_compress_best.rar", "78943e839b05c89a973845de122285a2"},
                             {"testfile.rar5.rar", "7c4e078a8fe2773fdaf1de3b2acfcd03"}};
    for (const Fixture& f : known) {
      if (std::filesystem::exists(fixtures / f.file)) {
        real.push_back(Book{(fixtures / f.file).string(), std::nullopt, f.md5, {}});
      }
    }
  }
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kRounds = 4;
  constexpr std::size_t kDamagedThread = 3;
  std::vector<std::vector<Book>> books(kThreads);
  for (std::size_t thread = 0; thread < kThreads; ++thread) {
    for (std::size_t round = 0; round < kRounds; ++round) {
      const std::size_t number = thread * kRounds + round;
      const std::string name = "BOOK" + std::to_string(number) + ".RAR";
      // Several pieces each, of sizes that differ, so that the threads' pieces interleave.
      const std::string text = NumberedText(number, 70'000 + number * 9'173);
      if (thread == kDamagedThread && round % 2 == 0) {
        books[thread].push_back(
            Book{m_folder.write(name, WriteStoredRar({{"BOOK.TXT", Bytes(text)}}, WithBadFirstDataCrc())),
                 std::nullopt, {}, "CRC error"});
      } else if (!real.empty() && round == kRounds - 1) {
        books[thread].push_back(real[thread % real.size()]);
      } else {
        books[thread].push_back(Book{m_folder.write(name, WriteStoredRar({{"BOOK.TXT", Bytes(text)}})), text, {}, {}});
      }
    }
  }
  std::vector<std::vector<Outcome>> outcomes(kThreads, std::vector<Outcome>(kRounds));
  std::latch start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (std::size_t thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      start.arrive_and_wait();
      for (std::size_t round = 0; round < kRounds; ++round) {
        NoProgress progress;
        Outcome& outcome = outcomes[thread][round];
        outcome.text = ExtractBookText(At(books[thread][round].path), outcome.messages, progress);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (std::size_t thread = 0; thread < kThreads; ++thread) {
    for (std::size_t round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("thread " + std::to_string(thread) + ", round " + std::to_string(round));
      const Book& book = books[thread][round];
      const Outcome& outcome = outcomes[thread][round];
      if (!book.message.empty()) {
        EXPECT_FALSE(outcome.text.has_value());
        ASSERT_EQ(outcome.messages.boxes().size(), 1U);
        EXPECT_EQ(outcome.messages.boxes()[0].text, book.message);
        continue;
      }
      ASSERT_TRUE(outcome.text.has_value());
      EXPECT_TRUE(outcome.messages.boxes().empty()) << outcome.messages.boxes()[0].text;
      if (book.text) {
        EXPECT_TRUE(*outcome.text == *book.text) << "another book's text, or a mixture: " << outcome.text->substr(0, 60);
      } else {
        Md5 digest;
        digest.update(outcome.text->data(), outcome.text->size());
        EXPECT_EQ(digest.hexDigest(), book.md5);
      }
    }
  }
  EXPECT_FALSE(IsUnrarLibraryLoaded()) << "released once the last extraction gave it back";
  EXPECT_TRUE(NoWorkerLeftButWaitingSpares());
}

// Moves on every piece; says how many moves have come, and over how many bytes.
class CountedPieces final : public ProgressSeam {
 public:
  void open(std::string_view, int, int) override {}
  void advance(int delta) override {
    {
      const std::lock_guard lock(m_mutex);
      ++m_moves;
      m_bytes += static_cast<std::size_t>(delta);
    }
    m_changed.notify_all();
  }
  void close() override {}
  // Until more than `moves` moves have come, or a minute has passed; whether they did.
  bool awaitMoreThan(long moves) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 60s, [&] { return m_moves > moves; });
  }
  long moves() {
    const std::lock_guard lock(m_mutex);
    return m_moves;
  }
  std::size_t bytes() {
    const std::lock_guard lock(m_mutex);
    return m_bytes;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  long m_moves = 0;
  std::size_t m_bytes = 0;
};

// An extraction that runs until it is cancelled, on a thread of its own.
struct Slow {
  CancelSignal cancel;
  CountedPieces progress;
  RecordingMessageBox messages;
  std::optional<std::string> text;
  std::atomic<bool> returned{false};
  std::thread thread;

  void start(const std::string& path) {
    thread = std::thread([this, path] {
      text = ExtractBookText(At(path), messages, progress, &cancel);
      returned = true;
    });
  }
};

// Two slow discs unpacked at once, each ended by its own cancel: a book asked for meanwhile
// comes while both run, the first cancel ends the first alone, and the second goes on until
// its own. The worker stands in for discs that give a piece every fifth of a second and every
// second: neither text fills within the test's time unless a cancel goes astray.
TEST_F(ParallelExtraction, ACancelEndsOnlyItsOwnExtractionAndOthersDoNotWaitForIt) {
  TempDir standIn;
  if (LoadStandInUnrarLibrary(standIn.path()).empty()) {
    GTEST_SKIP() << "the stand-in worker is not built";
  }
  // Held by the test's own use until the end, so that every extraction uses the stand-in.
  RecordingMessageBox loading;
  ASSERT_TRUE(TakeUnrarLibrary(loading).has_value());

  Slow first;
  Slow second;
  first.start(m_folder.write("FIRST.RAR", "trickle 200\n"));
  second.start(m_folder.write("SECOND.RAR", "trickle 1000\n"));
  ASSERT_TRUE(first.progress.awaitMoreThan(0));
  ASSERT_TRUE(second.progress.awaitMoreThan(0));

  // Its worker answers the test at once with an empty file.
  RecordingMessageBox messages;
  NoProgress progress;
  const std::optional<std::string> quick = ExtractBookText(At(m_folder.write("QUICK.RAR", "ring-check\n")), messages, progress);
  EXPECT_EQ(quick, std::optional<std::string>(std::string()));
  EXPECT_TRUE(messages.boxes().empty());
  EXPECT_FALSE(first.returned) << "the slow books still run";
  EXPECT_FALSE(second.returned);

  first.cancel.request();
  first.thread.join();
  EXPECT_FALSE(first.text.has_value());
  EXPECT_TRUE(first.messages.boxes().empty());
  EXPECT_LT(first.progress.bytes(), kExtractedTextLimit) << "ended by its cancel, not once its text was full";
  // The second still gets pieces after the first has ended.
  EXPECT_TRUE(second.progress.awaitMoreThan(second.progress.moves()));
  EXPECT_FALSE(second.returned);
  second.cancel.request();
  second.thread.join();
  EXPECT_FALSE(second.text.has_value());
  EXPECT_LT(second.progress.bytes(), kExtractedTextLimit);
  EXPECT_TRUE(second.messages.boxes().empty()) << "ended by its own cancel, not by a failure";

  GiveBackUnrarLibrary();
  EXPECT_FALSE(IsUnrarLibraryLoaded());
}

}  // namespace
