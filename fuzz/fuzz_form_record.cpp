// A book's record of endings as the index file gives it back, whatever its bytes: read without a
// step past the blob; and the bytes taken as endings make a record that reads them back.
#include "search/form_record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  // In a buffer of its own size, for the sanitizers to watch its end.
  const std::vector<std::uint8_t> blob(data, data + size);
  FormRecordReader reader;
  if (reader.open(blob.data(), blob.size())) {
    EndingId id = 0;
    const std::uint32_t words = reader.words();
    for (std::uint32_t word = 0; word < words + 2 && word < 70000; ++word) {
      if (reader.at(word, &id) && word >= words) {
        std::abort();
      }
    }
  }
  std::vector<EndingId> ids;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    ids.push_back(static_cast<EndingId>((data[i] << 8) | data[i + 1]));
  }
  static FormRecordWriter writer;
  const std::string& record = writer.encode(ids);
  if (!reader.open(record.data(), record.size()) || reader.words() != ids.size()) {
    std::abort();
  }
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    EndingId id = 0;
    if (!reader.at(i, &id) || id != ids[i]) {
      std::abort();
    }
  }
  return 0;
}
