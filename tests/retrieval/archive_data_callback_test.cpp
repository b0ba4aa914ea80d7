/*
 * Feeds chunks of bytes to OnArchiveData, as an unpacking library would, and checks the text that
 * gathers, the moves of the bar and the answer to go on or stop. The callback takes no destination
 * argument: the bytes go to the ArchiveDataTarget alive at the time, so one must exist before a
 * chunk is delivered if its text is to be kept. The fixture holds such a target for its whole
 * life, and tests that need their own nest another.
 */
#include "retrieval/archive_data_callback.h"

#include "platform/codepage.h"
#include "retrieval/extracted_text.h"
#include "support/dbase_writer.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Taking the chunk by value gives the callback writable bytes of its own, and passing size() keeps
// embedded NULs in the count.
int Deliver(std::string chunk) {
  return OnArchiveData(reinterpret_cast<unsigned char*>(chunk.data()), static_cast<int>(chunk.size()));
}

class ArchiveDataCallback : public ::testing::Test {
 protected:
  void SetUp() override { m_progress.open("Unpacking Archive", 0, 1000); }

  std::string m_text;
  RecordingProgress m_progress;
  // Declared last because it binds to the two members above, which must be built before it and
  // outlive it.
  ArchiveDataTarget m_target{m_text, m_progress};
};

struct ChunkCase {
  const char* name;
  std::vector<std::string> chunks;  // code page 866
  std::string expectedUtf8;
  // Four entries per chunk, each the chunk's byte count divided by four and rounded down: 9 bytes
  // give 2, 2, 2, 2.
  std::vector<int> expectedAdvances;
};

TEST_F(ArchiveDataCallback, ConvertsEachChunkAndMovesTheBarFourQuartersOfIt) {
  const std::vector<ChunkCase> cases = {
      {"short chunk moves nothing", {"AB"}, "AB", {0, 0, 0, 0}},
      {"exactly four", {"abcd"}, "abcd", {1, 1, 1, 1}},
      {"quarters round down", {"0123456789"}, "0123456789", {2, 2, 2, 2}},
      {"chunks append in order", {"Глава 1\r\n", "Текст"}, "Глава 1\r\nТекст", {2, 2, 2, 2, 1, 1, 1, 1}},
      {"NUL becomes a blank and the chunk goes on", {std::string("ab\0cd", 5), "ef"}, "ab cdef",
       {1, 1, 1, 1, 0, 0, 0, 0}},
      {"NUL at either end", {std::string("\0x\0", 3)}, " x ", {0, 0, 0, 0}},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    RecordingProgress progress;
    progress.open("Unpacking Archive", 0, 1000);
    const ArchiveDataTarget target(text, progress);
    for (const std::string& chunk : c.chunks) {
      EXPECT_EQ(Deliver(Utf8ToOem(chunk)), kArchiveDataGoOn);
    }
    EXPECT_EQ(text, Utf8ToOem(c.expectedUtf8));
    EXPECT_EQ(progress.advances(), c.expectedAdvances);
  }
}

TEST_F(ArchiveDataCallback, EveryByteStaysAsItIsButNul) {
  std::string chunk;
  for (int byte = 0; byte < 256; ++byte) {
    chunk.push_back(static_cast<char>(byte));
  }
  std::string expected = chunk;
  expected[0] = ' ';
  EXPECT_EQ(Deliver(chunk), kArchiveDataGoOn);
  EXPECT_EQ(m_text, expected);
  EXPECT_EQ(m_progress.position(), 256);
}

TEST_F(ArchiveDataCallback, TextStopsGrowingAtTheViewLimitAndTheLibraryIsToldToStop) {
  // Room for three bytes is left, so only "abc" of the eight fits, while the bar still moves by 8
  // / 4 = 2 each time.
  m_text.assign(kExtractedTextLimit - 3, 'x');
  EXPECT_EQ(Deliver("abcdefgh"), kArchiveDataStop);
  ASSERT_EQ(m_text.size(), kExtractedTextLimit);
  EXPECT_EQ(m_text.substr(kExtractedTextLimit - 4), "xabc");
  // A library that goes on anyway adds nothing more; the bar still moves, as it always did.
  EXPECT_EQ(Deliver("ijkl"), kArchiveDataStop);
  EXPECT_EQ(m_text.size(), kExtractedTextLimit);
  EXPECT_EQ(m_progress.advances(), (std::vector<int>{2, 2, 2, 2, 1, 1, 1, 1}));
}

TEST_F(ArchiveDataCallback, AChunkThatFillsTheTextExactlyStopsTheLibrary) {
  m_text.assign(kExtractedTextLimit - 4, 'x');
  EXPECT_EQ(Deliver("abcd"), kArchiveDataStop);
  EXPECT_EQ(m_text.size(), kExtractedTextLimit);
  // Five bytes are free now, so the same chunk leaves one and the answer is to go on.
  m_text.resize(kExtractedTextLimit - 5);
  EXPECT_EQ(Deliver("abcd"), kArchiveDataGoOn);
}

TEST_F(ArchiveDataCallback, EmptyChunksAddNothingAndMoveNothing) {
  EXPECT_EQ(Deliver("abc"), kArchiveDataGoOn);
  EXPECT_EQ(OnArchiveData(nullptr, 5), kArchiveDataGoOn);
  unsigned char byte = 'z';
  EXPECT_EQ(OnArchiveData(&byte, 0), kArchiveDataGoOn);
  EXPECT_EQ(OnArchiveData(&byte, -7), kArchiveDataGoOn);
  EXPECT_EQ(m_text, "abc");
  // These zeros come from "abc" alone, as 3 / 4 is 0; the three empty deliveries record no advance
  // at all.
  EXPECT_EQ(m_progress.advances(), (std::vector<int>{0, 0, 0, 0}));
}

// A plain TEST, since the fixture's own target would still be alive when the last chunk is
// delivered.
TEST(ArchiveDataTarget, ChunksGoToTheTargetThatLivesAndNowhereOnceItIsGone) {
  std::string outer;
  std::string inner;
  RecordingProgress progress;
  {
    const ArchiveDataTarget outerTarget(outer, progress);
    {
      const ArchiveDataTarget innerTarget(inner, progress);
      EXPECT_EQ(Deliver("in"), kArchiveDataGoOn);
    }
    EXPECT_EQ(Deliver("out"), kArchiveDataGoOn);
  }
  EXPECT_EQ(Deliver("lost"), kArchiveDataStop);
  EXPECT_EQ(inner, "in");
  EXPECT_EQ(outer, "out");
}

}  // namespace
