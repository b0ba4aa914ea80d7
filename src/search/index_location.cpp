#include "search/index_location.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>

std::filesystem::path IndexFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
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
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    hash >>= 4;
  }
  return text;
}

std::string IndexFileName(std::string_view marker, std::string_view catalogueHash) {
  std::string name;
  for (const char c : marker) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    name.push_back(plain ? c : '_');
  }
  if (name.empty()) {
    name = "disc";
  }
  return name + "-" + std::string(catalogueHash) + ".sqlite";
}

std::filesystem::path IndexFileFor(const std::filesystem::path& folder, std::string_view marker,
                                   std::string_view catalogueHash) {
  const std::filesystem::path wanted = folder / IndexFileName(marker, catalogueHash);
  std::error_code error;
  if (std::filesystem::exists(wanted, error)) {
    return wanted;
  }
  const std::string prefix = IndexFileName(marker, "").substr(0, IndexFileName(marker, "").size() - 7);
  std::filesystem::path latest;
  std::filesystem::file_time_type latestTime{};
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 16 + 7 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 7, 7, ".sqlite") == 0) {
      const auto time = entry.last_write_time(error);
      if (latest.empty() || time > latestTime) {
        latest = entry.path();
        latestTime = time;
      }
    }
  }
  if (latest.empty()) {
    return wanted;
  }
  const int lock = ::open((latest.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) {
    return wanted;
  }
  if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
    std::filesystem::rename(latest, wanted, error);
    if (!error) {
      for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::rename(latest.string() + suffix, wanted.string() + suffix, ignored);
      }
      std::filesystem::remove(latest.string() + ".lock", error);
    }
    ::flock(lock, LOCK_UN);  // as the index does: a spawn in flight keeps a copy of the descriptor
  }
  ::close(lock);
  return wanted;
}
