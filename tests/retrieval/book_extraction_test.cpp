#include "retrieval/book_extraction.h"

#include "platform/codepage.h"
#include "retrieval/extracted_text.h"
#include "platform/cancel_signal.h"
#include "platform/sealed_copy.h"
#include "retrieval/unrar_library.h"
#include "support/built_programs.h"
#include "support/dbase_writer.h"
#include "support/held_disc.h"
#include "support/fifo_guard.h"
#include "support/rar_write_options.h"
#include "support/rar_writer.h"
#include "support/recorders.h"
#include "support/spare_workers.h"
#include "support/temp_dir.h"

#include "built_unrar_library.h"

#include <gtest/gtest.h>


#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A book text of the given length in code page 866: Cyrillic lines with their line ends.
std::string OemBookText(std::size_t length) {
  const std::string line = Utf8ToOem("Глава первая. Жили-были дед да баба.\r\n");
  std::string text;
  text.reserve(length);
  while (text.size() < length) {
    text.append(line, 0, std::min(line.size(), length - text.size()));
  }
  return text;
}

class BookExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BuiltUnrarLibrary().empty()) << "libunrar.so has not been built beside the tests";
  }

  BookArchiveLocation archive(const std::vector<RarEntry>& entries, const RarWriteOptions& options = {}) {
    return fileAt(m_folder.write("BOOK.RAR", WriteStoredRar(entries, options)));
  }
  static BookArchiveLocation fileAt(const std::string& path) {
    return BookArchiveLocation{"E:\\RUSSIAN\\Drama\\BOOK.RAR", "E:\\RUSSIAN\\Drama\\BOOK.RAR (/media/disc)", path};
  }

  bool extract(const BookArchiveLocation& location) {
    const std::optional<std::string> text = ExtractBookText(location, m_messages, m_progress);
    EXPECT_FALSE(IsUnrarLibraryLoaded()) << "the library is released after every extraction";
    EXPECT_FALSE(m_progress.isOpen());
    m_text = text.value_or(std::string());
    return text.has_value();
  }

  void expectOneError(const std::string& text) {
    ASSERT_EQ(m_messages.boxes().size(), 1u);
    EXPECT_EQ(m_messages.boxes()[0].text, text);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Error");
    EXPECT_EQ(m_messages.boxes()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(m_messages.boxes()[0].owner, MessageOwner::Window);
  }

  TempDir m_folder;
  std::string m_text;  // the last extraction's text, empty when it failed
  RecordingMessageBox m_messages;
  RecordingProgress m_progress;
};

TEST_F(BookExtraction, OnlyTheFirstFileIsReadAndKeepsItsBytes) {
  const std::string first = Utf8ToOem("Война и мир\r\nТом первый\r\n");
  const BookArchiveLocation location =
      archive({{"WAR.TXT", Bytes(first)}, {"PEACE.TXT", Bytes(Utf8ToOem("Том второй"))}});
  EXPECT_TRUE(extract(location));
  EXPECT_EQ(m_text, first);
  EXPECT_TRUE(m_messages.boxes().empty());
  // First the archive's bytes are read from the disc, then its first file is unpacked.
  EXPECT_EQ(m_progress.captions(), (std::vector<std::string>{kReadingDiscCaption, "Unpacking Archive"}));
  EXPECT_EQ(m_progress.closeCount(), 2);
  const auto archiveSize = static_cast<int>(std::filesystem::file_size(*location.filePath));
  EXPECT_EQ(m_progress.events().front().value, archiveSize);
  const std::vector<int> read = m_progress.advances(kReadingDiscCaption);
  EXPECT_EQ(std::accumulate(read.begin(), read.end(), 0), archiveSize);
  EXPECT_EQ(m_progress.low(), 0);
  EXPECT_EQ(m_progress.high(), static_cast<int>(first.size()));
}

TEST_F(BookExtraction, TheBarRunsOverTheUnpackedSizeInFourEqualStepsPerChunk) {
  const std::string text = OemBookText(300'003);
  EXPECT_TRUE(extract(archive({{"LONG.TXT", Bytes(text)}})));
  EXPECT_EQ(m_text, text);
  EXPECT_EQ(m_progress.high(), 300'003);  // the unpacked size, not the archive's
  const std::vector<int> advances = m_progress.advances("Unpacking Archive");
  ASSERT_FALSE(advances.empty());
  ASSERT_EQ(advances.size() % 4, 0u);
  for (std::size_t i = 0; i < advances.size(); i += 4) {
    EXPECT_EQ(advances[i], advances[i + 1]);
    EXPECT_EQ(advances[i], advances[i + 2]);
    EXPECT_EQ(advances[i], advances[i + 3]);
  }
  // Each chunk moves the bar by its size less up to three.
  const int total = std::accumulate(advances.begin(), advances.end(), 0);
  const int chunks = static_cast<int>(advances.size() / 4);
  EXPECT_LE(total, 300'003);
  EXPECT_GE(total, 300'003 - 3 * chunks);
  EXPECT_EQ(m_progress.position(), total);
}

TEST_F(BookExtraction, AnEmptyFirstFileOrAnUnreadableHeaderGivesAnEmptyTextAndNoMessage) {
  struct Case {
    const char* name;
    std::vector<RarEntry> entries;
    RarWriteOptions options;
  };
  const std::vector<Case> cases = {
      {"empty first file", {{"EMPTY.TXT", {}}, {"NEXT.TXT", Bytes("text")}}, {}},
      {"broken first header", {{"BOOK.TXT", Bytes("text")}}, WithBadFirstHeaderCrc()},
      {"no file at all", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_messages = RecordingMessageBox();
    EXPECT_TRUE(extract(archive(c.entries, c.options)));
    EXPECT_EQ(m_text, "");
    EXPECT_TRUE(m_messages.boxes().empty());
  }
}

TEST_F(BookExtraction, ArchivesThatCannotBeOpenedShowTheOpenErrorWithThePath) {
  const std::string notRar = m_folder.write("NOTRAR.RAR", "This is a plain text, not an archive at all.");
  struct Case {
    const char* name;
    BookArchiveLocation location;
    std::string text;
    int barsShown;  // only the reading's, when there is something to read
  };
  const std::vector<Case> cases = {
      {"missing archive", fileAt(m_folder.file("MISSING.RAR")),
       "Cannot open E:\\RUSSIAN\\Drama\\BOOK.RAR (/media/disc)", 0},
      {"path that does not resolve", {"E:\\RUSSIAN\\Drama\\..\\X.RAR", "E:\\RUSSIAN\\Drama\\..\\X.RAR (/d)", {}},
       "Cannot open E:\\RUSSIAN\\Drama\\..\\X.RAR (/d)", 0},
      {"not an archive", fileAt(notRar), "E:\\RUSSIAN\\Drama\\BOOK.RAR (/media/disc) is not RAR archive", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_messages = RecordingMessageBox();
    m_progress = RecordingProgress();
    EXPECT_FALSE(extract(c.location));
    expectOneError(c.text);
    EXPECT_EQ(m_progress.openCount(), c.barsShown);
    EXPECT_EQ(m_progress.advances("Unpacking Archive").size(), 0u);
  }
}

TEST_F(BookExtraction, AnArchiveTooLargeToBeHeldInMemoryIsRefusedBeforeItIsRead) {
  // A sparse file: its length is all that the refusal looks at.
  const std::string path = m_folder.write("HUGE.RAR", "Rar!");
  std::filesystem::resize_file(path, SealedCopy::kSizeLimit + (std::uint64_t{1} << 20));
  EXPECT_FALSE(extract(fileAt(path)));
  expectOneError("E:\\RUSSIAN\\Drama\\BOOK.RAR (/media/disc) is 65 MB, more than the 64 MB that a book's archive may take");
  EXPECT_EQ(m_progress.openCount(), 0);
}

TEST_F(BookExtraction, AFifoADeviceOrAFolderInTheArchivesPlaceCannotBeOpened) {
  const auto special = MakeNotRegularFiles(m_folder.file("FIFO.RAR"), m_folder.file("FOLDER.RAR"));
  ASSERT_TRUE(special.has_value());
  for (const std::string& path : special->paths) {
    SCOPED_TRACE(path);
    m_messages = RecordingMessageBox();
    bool read = true;
    EXPECT_TRUE(FinishesWithoutWaitingOnFifos([&] { read = extract(fileAt(path)); }, {special->fifo}));
    EXPECT_FALSE(read);
    expectOneError("Cannot open E:\\RUSSIAN\\Drama\\BOOK.RAR (/media/disc)");
  }
}

TEST_F(BookExtraction, DamagedDataShowsTheProcessErrorAfterClosingTheBar) {
  EXPECT_FALSE(extract(archive({{"BOOK.TXT", Bytes(OemBookText(5000))}}, WithBadFirstDataCrc())));
  expectOneError("CRC error");
  EXPECT_EQ(m_progress.captions(), (std::vector<std::string>{kReadingDiscCaption, "Unpacking Archive"}));
  EXPECT_EQ(m_progress.closeCount(), 2);
  // The next book starts from an empty text and loads the library again.
  m_messages = RecordingMessageBox();
  EXPECT_TRUE(extract(archive({{"NEXT.TXT", Bytes("next")}})));
  EXPECT_EQ(m_text, "next");
  EXPECT_TRUE(m_messages.boxes().empty());
}

TEST_F(BookExtraction, ATextLongerThanTheViewHoldsIsCutAtItsLimit) {
  const std::string text = OemBookText(kExtractedTextLimit + 100'000);
  EXPECT_TRUE(extract(archive({{"HUGE.TXT", Bytes(text)}})));
  EXPECT_TRUE(m_messages.boxes().empty());
  ASSERT_EQ(m_text.size(), kExtractedTextLimit);
  EXPECT_EQ(m_text, text.substr(0, kExtractedTextLimit));
}

}  // namespace

namespace {

// The bar of a progress dialog whose Cancel is pressed at its first move.
class CancelledDuringTheBar final : public ProgressSeam {
 public:
  explicit CancelledDuringTheBar(CancelSignal& cancel) : m_cancel(cancel) {}
  void open(std::string_view, int, int) override { ++opened; }
  void advance(int) override { m_cancel.request(); }
  void close() override {}
  int opened = 0;

 private:
  CancelSignal& m_cancel;
};

}  // namespace

TEST_F(BookExtraction, ACancelledExtractionOpensNothingAndShowsNoMessage) {
  struct Case {
    const char* name;
    RarWriteOptions options;
  };
  const Case cases[] = {{"a sound archive", {}}, {"damaged data", WithBadFirstDataCrc()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelSignal cancel;
    CancelledDuringTheBar progress(cancel);
    RecordingMessageBox messages;
    const std::optional<std::string> text = ExtractBookText(
        archive({{"BOOK.TXT", Bytes(OemBookText(300000))}}, c.options), messages, progress, &cancel);
    EXPECT_FALSE(text.has_value()) << "the book must not open";
    EXPECT_TRUE(messages.boxes().empty());
    EXPECT_FALSE(IsUnrarLibraryLoaded());
  }
  // Cancelled before it began: not even the library is loaded.
  CancelSignal cancel;
  cancel.request();
  CancelledDuringTheBar progress(cancel);
  RecordingMessageBox messages;
  EXPECT_FALSE(ExtractBookText(archive({{"BOOK.TXT", Bytes(OemBookText(1000))}}), messages, progress, &cancel));
  EXPECT_EQ(progress.opened, 0);
  EXPECT_TRUE(messages.boxes().empty());
}

// A disc slow to answer, then a decoder that loops for ever: the wait for the disc is no part of
// the worker's stall period, and the loop still ends within it (3 s, the period of the library
// the program ships) once the worker has the archive.
TEST_F(BookExtraction, ALoopingDecoderBehindASlowDiscStillEndsWithinTheStallPeriod) {
  TempDir standIn;
  if (LoadStandInUnrarLibrary(standIn.path()).empty()) {
    GTEST_SKIP() << "the stand-in worker is not built";
  }
  const BookArchiveLocation location = fileAt(m_folder.write("LOOP.RAR", "stall\n"));
  // The clock starts when the reading's bar closes: the archive is in memory.
  class ReadEnd final : public ProgressSeam {
   public:
    void open(std::string_view caption, int, int) override { m_reading = caption == kReadingDiscCaption; }
    void advance(int) override {}
    void close() override {
      if (m_reading) {
        readAt = std::chrono::steady_clock::now();
      }
    }
    std::optional<std::chrono::steady_clock::time_point> readAt;

   private:
    bool m_reading = false;
  } progress;
  HeldDisc disc(std::chrono::milliseconds(4000));  // longer than the stall period
  const std::optional<std::string> text =
      ExtractBookText(location, disc.wrap(ArchiveSource(location)), m_messages, progress);
  const auto ended = std::chrono::steady_clock::now();
  ReleaseUnrarLibrary();
  EXPECT_FALSE(text);
  ASSERT_TRUE(progress.readAt);
  EXPECT_LT(ended - *progress.readAt, std::chrono::seconds(4)) << "within the stall period and one second";
  expectOneError("CRC error");
}

namespace {

// Writes another archive over the book's file at the first piece that is unpacked, as a copy of
// the library onto this disc would, and records the bars' captions.
class RewrittenAtTheFirstPiece final : public ProgressSeam {
 public:
  RewrittenAtTheFirstPiece(std::string path, std::string bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) {}
  void open(std::string_view caption, int, int) override {
    captions.emplace_back(caption);
    m_unpacking = caption == "Unpacking Archive";
  }
  void advance(int) override {
    if (m_unpacking && !rewritten) {
      const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
      rewritten = fd >= 0 && ::pwrite(fd, m_bytes.data(), m_bytes.size(), 0) == static_cast<ssize_t>(m_bytes.size());
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  void close() override {}
  std::vector<std::string> captions;
  bool rewritten = false;

 private:
  std::string m_path;
  std::string m_bytes;
  bool m_unpacking = false;
};

}  // namespace

// A book's file in memory is unpacked where it is, without a copy; written meanwhile, it is read
// again into a copy, and the text is the new book whole, never pieces of both, with no message.
TEST_F(BookExtraction, ABookWrittenWhileItIsUnpackedComesWholeFromACopyOfItsNewBytes) {
  const std::string before = std::string(300'000, 'a');
  const std::string after = std::string(301'000, 'b');  // another length: the change shows at any clock grain
  const BookArchiveLocation location = archive({{"BOOK.TXT", Bytes(before)}});
  const std::vector<std::uint8_t> next = WriteStoredRar({{"BOOK.TXT", Bytes(after)}});
  // Its pages held in memory, so that the file is given as it is.
  const int fd = ::open(location.filePath->c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::size_t size = std::filesystem::file_size(*location.filePath);
  void* pages = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  ::close(fd);
  ASSERT_NE(pages, MAP_FAILED);
  if (::mlock(pages, size) != 0) {
    ::munmap(pages, size);
    GTEST_SKIP() << "the file's pages cannot be held in memory here";
  }
  RewrittenAtTheFirstPiece progress(*location.filePath, std::string(next.begin(), next.end()));
  const std::optional<std::string> text = ExtractBookText(location, m_messages, progress);
  ::munmap(pages, size);
  ASSERT_TRUE(progress.rewritten);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), after.size());
  EXPECT_TRUE(*text == after) << "pieces of the old book came out";
  EXPECT_TRUE(m_messages.boxes().empty());
  EXPECT_EQ(progress.captions, (std::vector<std::string>{kReadingDiscCaption, "Unpacking Archive",
                                                          kReadingDiscCaption, "Unpacking Archive"}));
  EXPECT_FALSE(IsUnrarLibraryLoaded());
}

// Started at the program's start, the first book's worker is there before the first book: a
// spare of the library, confined and waiting, with the library released again.
TEST_F(BookExtraction, ThePrestartLeavesAWaitingWorkerAndTheLibraryReleased) {
  PrestartBookExtraction();
  EXPECT_FALSE(IsUnrarLibraryLoaded());
  void* library = ::dlopen(BuiltUnrarLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the library stays mapped once loaded";
  auto* waiting = reinterpret_cast<int (*)()>(::dlsym(library, "PagorinUnrarSpareWorker"));
  ASSERT_NE(waiting, nullptr);
  const int spare = waiting();
  ::dlclose(library);
  ASSERT_GT(spare, 0);
  EXPECT_TRUE(IsWaitingSpareWorker(spare));
  EXPECT_TRUE(extract(archive({{"BOOK.TXT", Bytes("first")}})));
  EXPECT_EQ(m_text, "first");
  EXPECT_TRUE(EndsAndIsReaped(spare)) << "the spare served the first book and was ended with it";
}
