// The search window's recent texts: found again by book and code page, the least recently used
// dropped beyond the bound.
#include "app/recent_book_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::shared_ptr<const std::string> Text(std::size_t size, char c) {
  return std::make_shared<const std::string>(size, c);
}

TEST(RecentBookTexts, ABookIsFoundAgainOnlyInTheCodePageItWasReadIn) {
  RecentBookTexts texts(1000);
  const auto dos = Text(10, 'd');
  texts.keep(7, TextCodePage::Dos866, dos);
  EXPECT_EQ(texts.find(7, TextCodePage::Dos866), dos);
  EXPECT_EQ(texts.find(7, TextCodePage::Koi8R), nullptr) << "read in another page, it is another text";
  EXPECT_EQ(texts.find(7, std::nullopt), nullptr);
  EXPECT_EQ(texts.find(8, TextCodePage::Dos866), nullptr);
  // Kept again in its page, the newer text stands.
  const auto newer = Text(12, 'n');
  texts.keep(7, TextCodePage::Dos866, newer);
  EXPECT_EQ(texts.find(7, TextCodePage::Dos866), newer);
}

TEST(RecentBookTexts, TheLeastRecentlyUsedGoBeyondTheBound) {
  RecentBookTexts texts(300);
  texts.keep(1, std::nullopt, Text(100, 'a'));
  texts.keep(2, std::nullopt, Text(100, 'b'));
  texts.keep(3, std::nullopt, Text(100, 'c'));
  ASSERT_NE(texts.find(1, std::nullopt), nullptr);  // now the most recently used
  texts.keep(4, std::nullopt, Text(100, 'd'));
  EXPECT_EQ(texts.find(2, std::nullopt), nullptr) << "the least recently used went";
  EXPECT_NE(texts.find(1, std::nullopt), nullptr);
  EXPECT_NE(texts.find(3, std::nullopt), nullptr);
  EXPECT_NE(texts.find(4, std::nullopt), nullptr);
  // One larger than the bound is not kept, and drops nothing.
  texts.keep(5, std::nullopt, Text(301, 'e'));
  EXPECT_EQ(texts.find(5, std::nullopt), nullptr);
  EXPECT_NE(texts.find(1, std::nullopt), nullptr);
  // Replacing a text counts only the new one: three of 100 still fit.
  texts.keep(3, std::nullopt, Text(100, 'C'));
  EXPECT_NE(texts.find(4, std::nullopt), nullptr);
  EXPECT_EQ(*texts.find(3, std::nullopt), std::string(100, 'C'));
}

}  // namespace
