#include "search/form_record.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>

namespace {

constexpr unsigned char kFormat = 1;
constexpr std::uint32_t kBlockWords = 4096;
// An id at or above it takes three bytes: the mark and the id, high byte first.
constexpr unsigned char kWideId = 0xFF;
constexpr std::size_t kBlockBytes = kBlockWords * 3;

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

FormRecordWriter::FormRecordWriter() : m_compressor(libdeflate_alloc_compressor(6)) {
  if (m_compressor == nullptr) {
    throw std::bad_alloc();
  }
}

FormRecordWriter::~FormRecordWriter() { libdeflate_free_compressor(m_compressor); }

const std::string& FormRecordWriter::encode(const std::vector<EndingId>& ids) {
  m_record.clear();
  m_packed.clear();
  m_record.push_back(static_cast<char>(kFormat));
  PutVarint(m_record, ids.size());
  std::string sizes;
  for (std::size_t first = 0; first < ids.size(); first += kBlockWords) {
    m_block.clear();
    const std::size_t last = std::min<std::size_t>(ids.size(), first + kBlockWords);
    for (std::size_t i = first; i < last; ++i) {
      if (ids[i] < kWideId) {
        m_block.push_back(static_cast<char>(ids[i]));
      } else {
        m_block.push_back(static_cast<char>(kWideId));
        m_block.push_back(static_cast<char>(ids[i] >> 8));
        m_block.push_back(static_cast<char>(ids[i] & 0xFF));
      }
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(m_compressor, m_block.size());
    const std::size_t at = m_packed.size();
    m_packed.resize(at + bound);
    const std::size_t packed = libdeflate_deflate_compress(m_compressor, m_block.data(), m_block.size(),
                                                           m_packed.data() + at, bound);
    m_packed.resize(at + packed);
    PutVarint(sizes, packed);
  }
  m_record += sizes;
  m_record += m_packed;
  return m_record;
}

FormRecordReader::FormRecordReader() : m_decompressor(libdeflate_alloc_decompressor()) {
  if (m_decompressor == nullptr) {
    throw std::bad_alloc();
  }
}

FormRecordReader::~FormRecordReader() { libdeflate_free_decompressor(m_decompressor); }

bool FormRecordReader::open(const void* blob, std::size_t size) {
  m_blob = static_cast<const unsigned char*>(blob);
  m_size = blob != nullptr ? size : 0;
  m_words = 0;
  m_starts.clear();
  m_unpacked.clear();
  m_ids.clear();
  m_damaged = true;
  std::size_t at = 0;
  std::uint64_t words = 0;
  if (m_size == 0 || m_blob[at++] != kFormat || !GetVarint(m_blob, m_size, &at, &words) || words > (1U << 31)) {
    return false;
  }
  const std::size_t blocks = (words + kBlockWords - 1) / kBlockWords;
  if (blocks > m_size) {
    return false;  // each block takes a byte at least
  }
  std::vector<std::uint64_t> sizes(blocks);
  for (std::uint64_t& packed : sizes) {
    if (!GetVarint(m_blob, m_size, &at, &packed) || packed > m_size) {
      return false;
    }
  }
  m_starts.push_back(at);
  for (const std::uint64_t packed : sizes) {
    if (packed > m_size - m_starts.back()) {
      return false;
    }
    m_starts.push_back(m_starts.back() + packed);
  }
  m_words = static_cast<std::uint32_t>(words);
  m_unpacked.assign(blocks, -1);
  m_damaged = false;
  return true;
}

bool FormRecordReader::unpack(std::size_t block) {
  m_bytes.resize(kBlockBytes);
  std::size_t size = 0;
  const std::size_t begin = m_starts[block];
  const libdeflate_result result = libdeflate_deflate_decompress(
      m_decompressor, m_blob + begin, m_starts[block + 1] - begin, m_bytes.data(), m_bytes.size(), &size);
  const std::uint32_t first = static_cast<std::uint32_t>(block) * kBlockWords;
  const std::uint32_t words = std::min(kBlockWords, m_words - first);
  const std::size_t at = m_ids.size();
  m_ids.resize(at + words);
  std::size_t read = 0;
  std::uint32_t i = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data());
  for (; result == LIBDEFLATE_SUCCESS && i < words && read < size; ++i) {
    if (bytes[read] != kWideId) {
      m_ids[at + i] = bytes[read++];
    } else if (read + 3 <= size) {
      m_ids[at + i] = static_cast<EndingId>((bytes[read + 1] << 8) | bytes[read + 2]);
      read += 3;
    } else {
      break;
    }
  }
  if (result != LIBDEFLATE_SUCCESS || i != words || read != size) {
    m_ids.resize(at);
    m_damaged = true;
    return false;
  }
  m_unpacked[block] = static_cast<std::int64_t>(at);
  return true;
}

bool FormRecordReader::at(std::uint32_t word, EndingId* id) {
  if (m_damaged || word >= m_words) {
    return false;
  }
  const std::size_t block = word / kBlockWords;
  if (m_unpacked[block] < 0 && !unpack(block)) {
    return false;
  }
  *id = m_ids[static_cast<std::size_t>(m_unpacked[block]) + word % kBlockWords];
  return true;
}
