#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a book's words are beside their stems: the ending of each word in the order of the text, as
// numbers of an index file's dictionary of endings, which only grows. The record is a byte a word,
// read in place: a query with the exact form tests every hit of a common word, in thousands of
// books, and unpacking them all would cost it ten times the query itself. The few words whose
// number does not fit in a byte are listed after the bytes.

using EndingId = std::uint16_t;
// No ending of the dictionary: stands for a word whose ending did not fit in it, which no exact
// query then finds.
inline constexpr EndingId kNoEnding = 0xFFFF;

class EndingDictionary {
 public:
  // kNoEnding when the dictionary does not hold it.
  EndingId find(std::string_view ending) const;
  // Gives it the next number when it is new; kNoEnding when the dictionary is full.
  EndingId add(std::string_view ending, bool* added);
  std::size_t size() const { return m_texts.size(); }
  const std::string& text(EndingId id) const { return m_texts[id]; }
  void clear();

 private:
  std::vector<std::string> m_texts;
  std::unordered_map<std::string, EndingId> m_ids;
};

class FormRecordWriter {
 public:
  // The record of a book whose word i has ending ids[i].
  const std::string& encode(const std::vector<EndingId>& ids);

 private:
  std::string m_record;
  std::string m_wide;
};

// Reads one record at a time; a record of another size than its header says does not open, a
// damaged list of wide words leaves those words without an ending, and nothing reads past the blob.
class FormRecordReader {
 public:
  // The blob must outlive the reads; false when it is damaged.
  bool open(const void* blob, std::size_t size);
  std::uint32_t words() const { return m_words; }
  // The ending of word i; false past the words, or with no record open.
  bool at(std::uint32_t word, EndingId* id) const;

 private:
  void readWide() const;

  const unsigned char* m_bytes = nullptr;  // a byte a word
  std::uint32_t m_words = 0;
  const unsigned char* m_wideBytes = nullptr;
  std::size_t m_wideSize = 0;
  // Words whose id is no byte, in order: read at the first one asked for.
  mutable bool m_wideRead = false;
  mutable std::vector<std::pair<std::uint32_t, EndingId>> m_wide;
};
