#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes small RAR 5 archives with stored files, so that the RAR 5 path is tested without the
// real archives. Each entry can be bent to show one fault or one rarely seen header.
struct Rar5Entry {
  enum class Kind { File, Folder, Service };
  std::string name;
  std::vector<std::uint8_t> data;
  Kind kind = Kind::File;
  bool withCrc = true;      // without it the header carries no data CRC, as with a BLAKE2 hash
  bool breakDataCrc = false;
  bool breakHeaderCrc = false;
  // With a file encryption record (AES-256, no password check), as an archiver that was given a
  // password writes it; the data is then taken to be the encrypted bytes, as they are.
  bool encrypted = false;
};

std::vector<std::uint8_t> WriteStoredRar5(const std::vector<Rar5Entry>& entries);
