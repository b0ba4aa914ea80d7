#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

// What a book's words are beside their stems: the ending of each word in the order of the text, as
// numbers of an index file's dictionary of endings, which only grows. The record is a blob of
// blocks compressed apart, so that a query unpacks only the blocks its hits stand in.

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
  FormRecordWriter();
  ~FormRecordWriter();
  FormRecordWriter(const FormRecordWriter&) = delete;
  FormRecordWriter& operator=(const FormRecordWriter&) = delete;

  // The record of a book whose word i has ending ids[i].
  const std::string& encode(const std::vector<EndingId>& ids);

 private:
  libdeflate_compressor* m_compressor;
  std::string m_record;
  std::string m_block;
  std::string m_packed;
};

// Reads one record at a time; every damage (a wrong header, a block that does not unpack to its
// words) reads as no word having any ending, and never past the blob.
class FormRecordReader {
 public:
  FormRecordReader();
  ~FormRecordReader();
  FormRecordReader(const FormRecordReader&) = delete;
  FormRecordReader& operator=(const FormRecordReader&) = delete;

  // The blob must outlive the reads; false when its header is damaged.
  bool open(const void* blob, std::size_t size);
  std::uint32_t words() const { return m_words; }
  // The ending of word i; false past the words or in a damaged block.
  bool at(std::uint32_t word, EndingId* id);
  bool damaged() const { return m_damaged; }

 private:
  bool unpack(std::size_t block);

  libdeflate_decompressor* m_decompressor;
  const unsigned char* m_blob = nullptr;
  std::size_t m_size = 0;
  std::uint32_t m_words = 0;
  bool m_damaged = false;
  std::vector<std::size_t> m_starts;  // of each block in the blob, and the blob's end
  std::vector<std::int64_t> m_unpacked;  // where each block's ids are in m_ids; -1: not yet
  std::vector<EndingId> m_ids;
  std::string m_bytes;
};
