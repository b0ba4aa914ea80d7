#pragma once

#include "reading/code_page.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The texts that the search window cut its last snippets from, each as read in its code page:
// a query typed on, or another one over the same books, finds them unpacked already. The most
// recently used are kept, up to a number of bytes; several threads use it at once.
class RecentBookTexts {
 public:
  static constexpr std::size_t kMostBytes = std::size_t{64} << 20;

  explicit RecentBookTexts(std::size_t mostBytes = kMostBytes) : m_mostBytes(mostBytes) {}

  // The book's text as read in `page`, if it is kept; it is then the most recently used.
  std::shared_ptr<const std::string> find(std::int32_t record, std::optional<TextCodePage> page);
  // Keeps the book's text, dropping the least recently used beyond the bound. A text larger than
  // the bound is not kept.
  void keep(std::int32_t record, std::optional<TextCodePage> page, std::shared_ptr<const std::string> text);

 private:
  struct Entry {
    std::int32_t record;
    std::optional<TextCodePage> page;
    std::shared_ptr<const std::string> text;
  };

  std::mutex m_mutex;
  std::list<Entry> m_entries;  // the most recently used first
  std::size_t m_bytes = 0;
  std::size_t m_mostBytes;
};
