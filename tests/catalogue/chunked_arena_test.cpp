/*
 * Checks an arena that copies texts and hands out raw blocks from chunks of kChunkSize bytes. A
 * pointer it gave must stay where it is and keep its content until release() drops everything
 * together. The tests on many texts, a large block and a large array therefore go on allocating or
 * writing first and compare only afterwards.
 */
#include "catalogue/chunked_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ChunkedArena, KeepsEveryTextInPlaceAcrossManyChunks) {
  ChunkedArena arena;
  std::vector<std::pair<const char*, std::string>> kept;
  std::size_t bytes = 0;
  // The count includes each terminator, and the length varies by up to 69 dots, so that chunk ends
  // fall at different places in the texts.
  for (int i = 0; bytes < 3 * ChunkedArena::kChunkSize; ++i) {
    const std::string text = "text " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 70), '.');
    kept.emplace_back(arena.copyText(text), text);
    bytes += text.size() + 1;
  }
  for (const auto& [copy, text] : kept) {
    ASSERT_STREQ(copy, text.c_str());
  }
}

TEST(ChunkedArena, AlignsWhatItHandsOut) {
  ChunkedArena arena;
  for (std::size_t alignment : {1u, 2u, 4u, 8u, 16u, 64u, 4096u}) {
    arena.copyText("x");  // leaves the next free byte unaligned
    void* block = arena.allocate(24, alignment);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << alignment;
    std::memset(block, 0xAB, 24);
  }
}

TEST(ChunkedArena, GivesALargeBlockItsOwnChunkAndGoesOnInTheCurrentOne) {
  ChunkedArena arena;
  char* before = arena.copyText("before");
  // The size is five bytes more than three chunks, so index 3 * kChunkSize + 4, checked below, is
  // the last byte of the block.
  auto* large = static_cast<unsigned char*>(arena.allocate(3 * ChunkedArena::kChunkSize + 5, 8));
  std::memset(large, 0x5A, 3 * ChunkedArena::kChunkSize + 5);
  char* after = arena.copyText("after");
  // The small texts stay together, outside the large block.
  EXPECT_EQ(after, before + std::strlen(before) + 1);
  EXPECT_STREQ(before, "before");
  EXPECT_STREQ(after, "after");
  EXPECT_EQ(large[3 * ChunkedArena::kChunkSize + 4], 0x5A);
}

TEST(ChunkedArena, AnArrayLargerThanAChunkIsAlignedAndHoldsEveryElement) {
  struct Pair {
    int a;
    const char* b;
  };
  ChunkedArena arena;
  const char* text = arena.copyText(std::string(101, 'x'));  // leaves the next free byte unaligned
  Pair* many = arena.allocateArray<Pair>(100000);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(many) % alignof(Pair), 0u);
  for (int i = 0; i < 100000; ++i) {
    ::new (many + i) Pair{i, text};
  }
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(many[i].a, i);
    ASSERT_EQ(many[i].b, text);
  }
  EXPECT_EQ(std::string(text), std::string(101, 'x'));
}

TEST(ChunkedArena, StartsAfreshAfterRelease) {
  ChunkedArena arena;
  arena.copyText("gone");
  arena.release();
  EXPECT_STREQ(arena.copyText("again"), "again");
}

}  // namespace
