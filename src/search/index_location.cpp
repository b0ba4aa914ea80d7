/*
 * Works out which folder holds a disc's index and moves an index of an earlier catalogue into its
 * place. IndexSetFor builds the wanted name from marker and hash and walks the folder once, noting
 * one-file indexes and the latest other set of the same marker. Deleting and renaming both go
 * through Unheld, so an index whose lock another copy holds stays as it is.
 */
#include "search/index_location.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

std::filesystem::path IndexFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // Only an absolute path counts; an empty or relative value falls back to HOME.
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
  }
  return base / "Pagorin" / "index";
}

std::string CatalogueHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would otherwise spread its sign over the upper
    // bits and change the name.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Filled from the right, so leading zeros stay and the length is 16 for every hash, which ofDisc
  // counts on.
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    hash >>= 4;
  }
  return text;
}

namespace {

constexpr std::string_view kSetSuffix = ".index";
constexpr std::string_view kEarlierSuffix = ".sqlite";

std::string MarkerPart(std::string_view marker) {
  std::string name;
  for (const char c : marker) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    name.push_back(plain ? c : '_');
  }
  return name.empty() ? std::string("disc") : name;
}

// Runs f while this process holds the lock file, unless another copy does; whether it ran.
template <typename F>
bool Unheld(const std::string& lockFile, F f) {
  const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) {
    return false;
  }
  const bool held = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
  if (held) {
    f();
    ::flock(lock, LOCK_UN);  // as the index does: a spawn in flight keeps a copy of the descriptor
  }
  ::close(lock);
  return held;
}

}  // namespace

std::string IndexSetName(std::string_view marker, std::string_view catalogueHash) {
  return MarkerPart(marker) + "-" + std::string(catalogueHash) + std::string(kSetSuffix);
}

std::filesystem::path IndexSetFor(const std::filesystem::path& folder, std::string_view marker,
                                  std::string_view catalogueHash) {
  const std::filesystem::path wanted = folder / IndexSetName(marker, catalogueHash);
  const std::string prefix = MarkerPart(marker) + "-";
  const auto ofDisc = [&](const std::string& name, std::string_view suffix) {
    // The exact length keeps markers apart: "A-B-" with its hash is two signs longer than "A-"
    // with one, so disc A does not take it.
    return name.size() == prefix.size() + 16 + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  std::error_code error;
  std::filesystem::path latest;
  std::filesystem::file_time_type latestTime{};
  std::vector<std::filesystem::path> earlier;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (ofDisc(name, kEarlierSuffix)) {
      earlier.push_back(entry.path());
    } else if (ofDisc(name, kSetSuffix) && entry.path() != wanted) {
      const auto time = entry.last_write_time(error);
      // The first match is taken whatever its time, since the clock's zero may lie after it.
      if (latest.empty() || time > latestTime) {
        latest = entry.path();
        latestTime = time;
      }
    }
  }
  for (const std::filesystem::path& file : earlier) {
    const std::string path = file.string();
    Unheld(path + ".lock", [&] {
      std::error_code ignored;
      for (const char* suffix : {"", "-wal", "-shm", ".rebuild", ".lock"}) {
        std::filesystem::remove(path + suffix, ignored);
      }
    });
  }
  if (std::filesystem::exists(wanted, error) || latest.empty()) {
    return wanted;
  }
  // This is the file IndexSet locks. The lock belongs to the open file, not its path, so it holds
  // through the rename.
  Unheld((latest / "lock").string(), [&] { std::filesystem::rename(latest, wanted, error); });
  return wanted;
}
