// Runs a fuzz target without libFuzzer: every file of the seed corpus, then a fixed series of
// inputs made from them by byte flips, cuts and splices. The series is the same on every run.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <vector>

// Stands in for the fuzzing engine. main gathers the files of the folders named on the command
// line through ReadCorpus, gives each to the linked target unchanged, then feeds it edited copies.
// The target's return value is ignored, so a failure shows only when the target ends the process
// itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::vector<std::uint8_t>> ReadCorpus(const std::filesystem::path& folder) {
  std::vector<std::vector<std::uint8_t>> inputs;
  std::error_code error;
  // A missing folder or a plain file adds no inputs and is not an error.
  if (!std::filesystem::is_directory(folder, error)) {
    return inputs;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  // Directory order is unspecified, and the mutations pick seeds by index, so sorting keeps the
  // series the same.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    auto more = ReadCorpus(argv[i]);
    seeds.insert(seeds.end(), more.begin(), more.end());
  }
  // It also keeps seeds from being empty, which the remainders by seeds.size() below rely on.
  seeds.emplace_back();  // the empty input
  for (const auto& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
  }

  std::mt19937 random(20261221);
  constexpr int kMutations = 3000;
  for (int round = 0; round < kMutations; ++round) {
    std::vector<std::uint8_t> input = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (random() % 4) {
        case 0:
          if (!input.empty()) input[random() % input.size()] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          // Cuts to a strictly shorter length: 10 bytes become 0 to 9.
          if (!input.empty()) input.resize(random() % input.size());
          break;
        case 2: {
          const auto& other = seeds[random() % seeds.size()];
          if (!other.empty()) {
            const std::size_t from = random() % other.size();
            // Inserts the tail of another seed before an existing byte: with 4 bytes here and a
            // 10-byte seed cut at 7, bytes 7 to 9 go in and the input grows to 7.
            input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : random() % input.size()),
                         other.begin() + static_cast<long>(from), other.end());
          }
          break;
        }
        default:
          input.push_back(static_cast<std::uint8_t>(random()));
          break;
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::cout << "replayed " << seeds.size() << " seeds and " << kMutations << " mutations\n";
  return 0;
}
