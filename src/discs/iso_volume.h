#pragma once

#include "discs/sector_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An ISO 9660 file system (ECMA-119) read from its sectors: the primary volume descriptor's
// tree with the Rock Ridge names where the disc has them, else the Joliet tree of a
// supplementary descriptor where there is one, else the plain names. The whole tree is read once,
// when the volume is opened, within limits that keep a damaged image from taking unbounded time or
// memory; afterwards a lookup touches no sector.
class IsoVolume {
 public:
  using Index = std::uint32_t;
  static constexpr Index kRoot = 0;

  struct Limits {
    std::uint32_t entries = 262144;              // files and folders in all
    std::uint32_t depth = 64;                    // folders within folders
    std::uint64_t directoryBytes = 64ull << 20;  // all directories' extents together
  };

  enum class Names { Plain, Joliet, RockRidge };

  struct Entry {
    std::string name;  // as the disc shows it: no ";1", no trailing dot of a name without extension
    std::string key;   // the name in ASCII small letters, for matching
    bool directory = false;
    bool beyondImage = false;  // an extent of it lies outside the image
    std::uint64_t size = 0;
    std::uint32_t firstExtent = 0;  // into the extents
    std::uint32_t extentCount = 0;
    Index firstChild = 0;  // a folder's entries, ordered by key, then name
    std::uint32_t childCount = 0;
  };

  // Nothing, with the reason, when the image holds no readable ISO 9660 volume or its tree is
  // damaged or exceeds the limits.
  static std::unique_ptr<IsoVolume> open(std::unique_ptr<SectorSource> sectors, std::string& error,
                                         const Limits& limits);
  static std::unique_ptr<IsoVolume> open(std::unique_ptr<SectorSource> sectors, std::string& error) {
    return open(std::move(sectors), error, Limits{});
  }

  // The entry of a path ("RUSSIAN\\History\\X.RAR", '/' serves as well; the root for ""), each
  // component matched in any ASCII case, with or without ";1" and a trailing dot; the exact name
  // wins over others that differ only in case.
  std::optional<Index> find(std::string_view path) const;
  // The entry of one name in a folder, matched the same way.
  std::optional<Index> child(Index folder, std::string_view name) const;

  const Entry& entry(Index index) const { return m_entries[index]; }
  std::size_t entryCount() const { return m_entries.size(); }
  Names names() const { return m_names; }
  const std::string& label() const { return m_label; }

  // `length` bytes of a file from `offset`; false, with the reason, when the range is not inside
  // the file or the file's sectors cannot be read.
  bool read(Index file, std::uint64_t offset, std::size_t length, char* out, std::string& error) const;
  // Where a file's bytes lie in the image's data file, when they lie there one after the other:
  // one extent in sectors of 2048 bytes without headers. Nothing otherwise.
  struct FileRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  std::optional<FileRange> fileRange(Index file) const;
  // The whole file, when it is at most `limit` bytes.
  bool readAll(Index file, std::string& bytes, std::uint64_t limit, std::string& error) const;

  const SectorSource& sectors() const { return *m_sectors; }

 private:
  struct Extent {
    std::uint32_t sector = 0;
    std::uint32_t length = 0;
  };
  explicit IsoVolume(std::unique_ptr<SectorSource> sectors) : m_sectors(std::move(sectors)) {}
  bool readTree(std::uint32_t rootSector, std::uint32_t rootLength, bool joliet, const Limits& limits,
                std::string& error);

  std::unique_ptr<SectorSource> m_sectors;
  std::vector<Entry> m_entries;
  std::vector<Extent> m_extents;
  Names m_names = Names::Plain;
  std::string m_label;
};

// The matching form of a name: ASCII small letters, no ";version", no trailing dot.
std::string IsoMatchKey(std::string_view name);
