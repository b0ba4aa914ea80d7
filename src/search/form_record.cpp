/*
 * Turns the ending ids of a book's words into a compact blob and looks single words up in it
 * again. EndingDictionary hands out the ids, FormRecordWriter packs them as a header, one byte a
 * word and a list of wide ids, and FormRecordReader checks the header in open before at reads a
 * byte in place. The wide list is decoded only when at first meets a word marked kWideId, and is
 * then kept until the next open.
 */
#include "search/form_record.h"

#include <algorithm>
#include <utility>

namespace {

constexpr unsigned char kFormat = 3;
// The byte of a word whose id is at or above it: the list before the bytes gives the id.
constexpr unsigned char kWideId = 0xFF;

// Low seven bits first, the high bit set on all bytes but the last: 300 becomes AC 02.
void PutVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

bool GetVarint(const unsigned char* bytes, std::size_t size, std::size_t* at, std::uint64_t* value) {
  *value = 0;
  for (int shift = 0; shift < 64 && *at < size; shift += 7) {
    const unsigned char byte = bytes[(*at)++];
    *value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

EndingId EndingDictionary::find(std::string_view ending) const {
  const auto found = m_ids.find(std::string(ending));
  return found != m_ids.end() ? found->second : kNoEnding;
}

EndingId EndingDictionary::add(std::string_view ending, bool* added) {
  *added = false;
  const auto found = m_ids.find(std::string(ending));
  if (found != m_ids.end()) {
    return found->second;
  }
  // Ids stop at 0xFFFE, so that kNoEnding never names a text; endings already held are still found
  // above.
  if (m_texts.size() >= kNoEnding) {
    return kNoEnding;
  }
  const auto id = static_cast<EndingId>(m_texts.size());
  m_texts.emplace_back(ending);
  m_ids.emplace(m_texts.back(), id);
  *added = true;
  return id;
}

void EndingDictionary::clear() {
  m_texts.clear();
  m_ids.clear();
}

// The result is the writer's own buffer, overwritten by the next call. Ids {5, 300, 255} give the
// bytes 05 FF FF and the wide list 01 AC 02 01 FF 01: 255 is wide too, as its byte is the mark.
const std::string& FormRecordWriter::encode(const std::vector<EndingId>& ids) {
  m_record.clear();
  m_wide.clear();
  std::size_t last = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] >= kWideId) {
      PutVarint(m_wide, i - last);
      PutVarint(m_wide, ids[i]);
      last = i;
    }
  }
  m_record.push_back(static_cast<char>(kFormat));
  PutVarint(m_record, ids.size());
  PutVarint(m_record, m_wide.size());
  const std::size_t at = m_record.size();
  m_record.resize(at + ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    m_record[at + i] = static_cast<char>(ids[i] >= kWideId ? kWideId : ids[i]);
  }
  m_record += m_wide;
  return m_record;
}

bool FormRecordReader::open(const void* blob, std::size_t size) {
  m_bytes = nullptr;
  m_words = 0;
  m_wideBytes = nullptr;
  m_wideSize = 0;
  m_wideRead = false;
  m_wide.clear();
  const auto* bytes = static_cast<const unsigned char*>(blob);
  if (bytes == nullptr || size == 0 || bytes[0] != kFormat) {
    return false;
  }
  // Each length is held to size before the two are added, so their sum cannot wrap round and pass
  // for the bytes left.
  std::size_t at = 1;
  std::uint64_t words = 0;
  std::uint64_t wide = 0;
  // A byte for each word, then the list of wide ones, and nothing after.
  if (!GetVarint(bytes, size, &at, &words) || !GetVarint(bytes, size, &at, &wide) || words > size ||
      wide > size || size - at != words + wide) {
    return false;
  }
  m_bytes = bytes + at;
  m_words = static_cast<std::uint32_t>(words);
  m_wideBytes = m_bytes + words;
  m_wideSize = static_cast<std::size_t>(wide);
  return true;
}

void FormRecordReader::readWide() const {
  m_wideRead = true;
  std::size_t at = 0;
  std::uint64_t position = 0;
  while (at < m_wideSize) {
    std::uint64_t step = 0;
    std::uint64_t id = 0;
    // Only the first step may be 0, for a wide word at the very start; a later 0 would repeat a
    // word. Position stays below m_words, so the subtraction cannot wrap.
    if (!GetVarint(m_wideBytes, m_wideSize, &at, &step) || !GetVarint(m_wideBytes, m_wideSize, &at, &id) ||
        (!m_wide.empty() && step == 0) || step >= m_words - position || id < kWideId || id > kNoEnding ||
        m_bytes[position + step] != kWideId) {
      m_wide.clear();  // a list that is not the bytes': no wide word has a known ending
      return;
    }
    position += step;
    m_wide.emplace_back(static_cast<std::uint32_t>(position), static_cast<EndingId>(id));
  }
}

bool FormRecordReader::at(std::uint32_t word, EndingId* id) const {
  if (m_bytes == nullptr || word >= m_words) {
    return false;
  }
  const unsigned char byte = m_bytes[word];
  if (byte != kWideId) {
    *id = byte;
    return true;
  }
  if (!m_wideRead) {
    readWide();
  }
  // Id 0 sorts before every wide id, so the search lands on the word's own entry if it has one.
  const auto found = std::lower_bound(m_wide.begin(), m_wide.end(), std::make_pair(word, EndingId{0}));
  if (found == m_wide.end() || found->first != word) {
    return false;
  }
  *id = found->second;
  return true;
}
