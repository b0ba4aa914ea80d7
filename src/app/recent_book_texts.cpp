/*
 * Book texts sit in one list under a mutex, ordered by use: a lookup moves its hit to the front,
 * and an insertion drops entries from the back until the byte total fits.
 */
#include "app/recent_book_texts.h"

#include <algorithm>

std::shared_ptr<const std::string> RecentBookTexts::find(std::int32_t record, std::optional<TextCodePage> page) {
  const std::lock_guard lock(m_mutex);
  const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const Entry& e) { return e.record == record && e.page == page; });
  if (found == m_entries.end()) {
    return nullptr;
  }
  // splice relinks the node without copying it, so found stays valid for the return.
  m_entries.splice(m_entries.begin(), m_entries, found);
  return found->text;
}

void RecentBookTexts::keep(std::int32_t record, std::optional<TextCodePage> page,
                           std::shared_ptr<const std::string> text) {
  if (text == nullptr || text->size() > m_mostBytes) {
    return;
  }
  const std::lock_guard lock(m_mutex);
  const auto same = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.record == record && e.page == page; });
  if (same != m_entries.end()) {
    m_bytes -= same->text->size();
    m_entries.erase(same);
  }
  m_bytes += text->size();
  m_entries.push_front(Entry{record, page, std::move(text)});
  // With a bound of 100, 60 bytes held and 50 added make 110, so the last entry goes. The new text
  // fits alone, so it stays.
  while (m_bytes > m_mostBytes) {
    m_bytes -= m_entries.back().text->size();
    m_entries.pop_back();
  }
}
