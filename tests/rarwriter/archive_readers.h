#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Reads an archive back with each of the real readers the project builds on, so that tests can
// tell whether what the writer made is what those readers expect.
enum class ArchiveReader { Unarr, Libarchive };

std::string ReaderName(ArchiveReader reader);
// How a parameterised case names the reader.
void PrintTo(ArchiveReader reader, std::ostream* out);

// Where reading stopped short: the archive was not accepted, an entry's header was refused, or
// an entry's data could not be unpacked.
enum class ReadFailure { None, Open, Header, Data };

struct ReadBackEntry {
  std::string name;
  std::vector<std::uint8_t> data;
};

struct ReadBackResult {
  std::vector<ReadBackEntry> entries;  // the entries whose data was read whole and accepted
  ReadFailure failure = ReadFailure::None;
  std::string message;  // the reader's own words where it has them
};

// Reads every entry of the archive file at path until the reader reports its end or an error.
ReadBackResult ReadArchive(ArchiveReader reader, const std::string& path);
