#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive_file.h"
#include "header_state.h"

// The first header after the RAR 5 signature: the main archive header, or the encryption header
// of an archive whose headers are encrypted. Checked here so that a broken one is reported on
// opening, as for the older format.
HeaderState CheckRar5MainHeader(const ArchiveFile& file);

// What a RAR 5 file header says beyond what libarchive reports: above all the data's CRC, which
// libarchive 3.6 does not check for stored files.
struct Rar5FileHeader {
  std::string name;  // UTF-8
  std::uint64_t packSize = 0;
  std::uint32_t hostOS = 0;
  std::uint32_t method = 0;  // 0x30 (store) to 0x35, as in the older format
  std::uint32_t fileAttr = 0;
  std::optional<std::uint32_t> dataCrc;  // absent when the archive keeps a BLAKE2 hash instead
  bool encrypted = false;  // the header holds a file encryption record
};

// Walks the file headers of a RAR 5 archive in order, passing over service headers and folders.
class Rar5HeaderWalker {
 public:
  explicit Rar5HeaderWalker(const ArchiveFile& file);
  // The next file's header, or nothing at the end or at a header it cannot read; after that it
  // gives nothing for good.
  std::optional<Rar5FileHeader> nextFile();
  // Once nextFile() gave nothing: whether the archive ended as it should, with its end header or
  // with its last byte, rather than with a header that is cut short, damaged or unreadable.
  bool endedWhole() const { return m_end == End::Whole; }

 private:
  enum class End { NotYet, Whole, Broken };

  const ArchiveFile& m_file;
  std::uint64_t m_offset;  // where the next header starts
  End m_end = End::NotYet;
};
