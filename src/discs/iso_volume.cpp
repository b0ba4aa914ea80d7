/*
 * Reads the directory tree of an ISO 9660 image into memory and then serves lookups and file reads
 * from it. IsoVolume::open() scans the volume descriptors and lets readTree() load the primary
 * tree, which is kept if it carries Rock Ridge; otherwise a Joliet tree is preferred. readTree()
 * fills two flat arrays: entries, where the children of a folder lie side by side in key order,
 * and extents, where the pieces of a file lie side by side in file order. child(), find() and the
 * read methods depend on both orders.
 */
#include "discs/iso_volume.h"

#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <unordered_set>

namespace {

// open() refuses a volume with another block size, so block numbers in records serve directly as
// sector numbers.
constexpr std::uint32_t kSector = SectorSource::kSectorSize;
constexpr std::uint32_t kFirstDescriptor = 16;
constexpr std::uint32_t kDescriptorLimit = 32;  // descriptors before the terminator
// The fixed bytes of a directory record that come before its name.
constexpr std::size_t kRecordHead = 33;
constexpr int kContinuationLimit = 16;  // Rock Ridge continuation areas per record
constexpr unsigned char kDirectoryFlag = 0x02;
constexpr unsigned char kMoreExtentsFlag = 0x80;

// The little-endian half of a both-endian field, which every reader of the time used.
std::uint32_t Le32(const unsigned char* p) {
  // Each byte is widened before its shift; p[3] << 24 on a promoted int could run into the sign
  // bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Le16(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

// Rounds up: 2048 bytes take 1 sector, 2049 take 2, and 0 take none.
std::uint64_t SectorsOf(std::uint64_t length) { return (length + kSector - 1) / kSector; }

bool InsideImage(std::uint64_t sector, std::uint64_t length, std::uint64_t sectorCount) {
  // Subtracting after the first test avoids a sum that could wrap. With 100 sectors, sector 99
  // holds 2048 bytes but not 2049, and an empty range may start at sector 100.
  return sector <= sectorCount && SectorsOf(length) <= sectorCount - sector;
}

// Joliet's names: UCS-2 big-endian, read as UTF-16 so that a pair of surrogates survives.
std::string JolietName(std::string_view bytes) {
  std::string name;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t unit = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const std::uint32_t low =
          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]) << 8 | static_cast<unsigned char>(bytes[i + 3]));
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the
        // second half of the pair.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (unit == 0 || (unit >= 0xD800 && unit < 0xE000)) {
      unit = '_';  // a NUL or a lone surrogate is no character of a name
    }
    AppendUtf8(name, unit);
  }
  return name;
}

// A name as shown: without the version after ';' and without the dot of a name that has no
// extension.
std::string ShownName(std::string_view name) {
  // Only digits after the last ';' make a version: "README.;1" becomes "README." here and "README"
  // below, while "A;B" stays whole.
  if (const std::size_t semicolon = name.rfind(';'); semicolon != std::string_view::npos &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(semicolon) + 1, name.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    name = name.substr(0, semicolon);
  }
  if (name.size() > 1 && name.back() == '.') {
    name.remove_suffix(1);
  }
  return std::string(name);
}

// The two views point into the parsed buffer, so whatever outlives that buffer must be copied out
// of them.
struct Record {
  std::uint32_t sector = 0;
  std::uint32_t length = 0;
  unsigned char flags = 0;
  std::string_view name;
  std::string_view systemUse;
};

// One directory record at the start of `bytes`, which holds `size` bytes (its length byte
// non-zero).
bool ParseRecord(const unsigned char* bytes, std::size_t size, Record& record) {
  const std::size_t length = bytes[0];
  // At least one byte of name must follow the head, which makes 34 bytes the shortest record. It
  // is also the exact size of the root record in a descriptor.
  if (length < kRecordHead + 1 || length > size) {
    return false;
  }
  const std::size_t nameLength = bytes[32];
  if (nameLength == 0 || kRecordHead + nameLength > length) {
    return false;
  }
  record.sector = Le32(bytes + 2) + bytes[1];  // the file's data begins after its extended attributes
  record.length = Le32(bytes + 10);
  record.flags = bytes[25];
  record.name = std::string_view(reinterpret_cast<const char*>(bytes + kRecordHead), nameLength);
  // A name of even length is followed by a padding byte, so that the system use area starts at an
  // even offset: 12 name bytes put it at 46, 11 put it at 44.
  const std::size_t systemUse = kRecordHead + nameLength + (nameLength % 2 == 0 ? 1 : 0);
  record.systemUse = systemUse < length
                         ? std::string_view(reinterpret_cast<const char*>(bytes + systemUse), length - systemUse)
                         : std::string_view();
  return true;
}

// The Rock Ridge name of a record (its NM entries, joined), following continuation areas within
// the image; empty when it has none.
std::string RockRidgeName(const SectorSource& sectors, std::string_view area) {
  std::string name;
  std::string continuation;
  // The first round reads the record's own area and up to 16 more read continuations; the bound
  // ends a chain that points back to itself.
  for (int areas = 0; areas <= kContinuationLimit; ++areas) {
    std::uint64_t next = 0;
    std::uint32_t nextLength = 0;
    while (area.size() >= 4) {
      const auto* entry = reinterpret_cast<const unsigned char*>(area.data());
      const std::size_t length = entry[2];
      // An entry shorter than its own 4-byte head could stop the loop from advancing, and one
      // longer than the area would be read past its end.
      if (length < 4 || length > area.size()) {
        break;
      }
      // Names flagged 0x02 or 0x04 stand for "." and ".." and carry no text to join.
      if (entry[0] == 'N' && entry[1] == 'M' && length >= 5 && (entry[4] & 0x06) == 0) {
        name.append(reinterpret_cast<const char*>(entry + 5), length - 5);
      } else if (entry[0] == 'C' && entry[1] == 'E' && length >= 28) {
        // Block and offset make one byte position: block 30, offset 100 gives 30 * 2048 + 100 =
        // 61540. It is followed only after the rest of this area has been gone through.
        next = static_cast<std::uint64_t>(Le32(entry + 4)) * kSector + Le32(entry + 12);
        nextLength = Le32(entry + 20);
      } else if (entry[0] == 'S' && entry[1] == 'T') {
        break;
      }
      area.remove_prefix(length);
    }
    if (nextLength == 0 || nextLength > kSector) {
      break;
    }
    std::string error;
    // The area may still point into this string, but it is not looked at again before it is set
    // anew below.
    continuation.resize(nextLength);
    if (!sectors.read(next, nextLength, continuation.data(), error)) {
      break;
    }
    area = continuation;
  }
  return name;
}

// The number of bytes to skip before the system use entries, when the root's "." record starts
// them with SUSP's "SP" entry; nothing when the tree has none.
std::optional<std::size_t> SuspSkip(std::string_view area) {
  const auto* entry = reinterpret_cast<const unsigned char*>(area.data());
  if (area.size() >= 7 && entry[0] == 'S' && entry[1] == 'P' && entry[2] >= 7 && entry[4] == 0xBE &&
      entry[5] == 0xEF) {
    // A skip of 0 is not the same as nothing: it still says that the tree has system use entries.
    return entry[6];
  }
  return std::nullopt;
}

// The key must come first, because child() searches by key alone. The name only orders entries
// whose keys are equal, so "README" comes before "readme".
bool KeyOrder(const IsoVolume::Entry& a, const IsoVolume::Entry& b) {
  return a.key != b.key ? a.key < b.key : a.name < b.name;
}

}  // namespace

// Only ASCII letters are folded, so other UTF-8 bytes must match exactly. Stored names and sought
// names both go through here; "X.TXT;1" and "x.txt" meet at the same key.
std::string IsoMatchKey(std::string_view name) {
  std::string key = ShownName(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

// Walks the folders breadth first from the root, replacing any tree read before. The queue holds
// indices rather than pointers, since m_entries moves as it grows. A false return leaves a partial
// tree, which open() must not hand out.
bool IsoVolume::readTree(std::uint32_t rootSector, std::uint32_t rootLength, bool joliet, const Limits& limits,
                         std::string& error) {
  m_entries.clear();
  m_extents.clear();
  m_names = joliet ? Names::Joliet : Names::Plain;
  Entry root;
  root.directory = true;
  root.size = rootLength;
  root.extentCount = 1;
  m_entries.push_back(root);
  m_extents.push_back({rootSector, rootLength});

  struct Pending {
    Index index;
    std::uint32_t depth;
  };
  std::deque<Pending> queue{{kRoot, 0}};
  std::unordered_set<std::uint32_t> visited;
  std::uint64_t bytesRead = 0;
  std::optional<std::size_t> suspSkip;
  std::string data;
  const std::uint64_t sectorCount = m_sectors->sectorCount();
  while (!queue.empty()) {
    const Pending pending = queue.front();
    queue.pop_front();
    // A copy, because m_extents grows below. One extent is enough for a folder: records are joined
    // into several extents only for files.
    const Extent extent = m_extents[m_entries[pending.index].firstExtent];
    const std::string folderName =
        pending.index == kRoot ? std::string("the root folder") : "the folder " + m_entries[pending.index].name;
    if (!InsideImage(extent.sector, extent.length, sectorCount)) {
      error = folderName + " lies beyond the end of the image";
      return false;
    }
    // Skipped before the visited test, so several empty folders may name the same sector.
    if (extent.length == 0) {
      continue;
    }
    // A second folder at a sector already read is refused, which also guarantees that the walk
    // ends.
    if (!visited.insert(extent.sector).second) {
      error = folderName + " leads back to a folder above it";
      return false;
    }
    bytesRead += extent.length;
    // The sum over all folders is tested before the buffer grows, so a damaged length cannot ask
    // for a huge block.
    if (bytesRead > limits.directoryBytes) {
      error = "the image's folders are too large";
      return false;
    }
    data.resize(extent.length);
    if (!m_sectors->read(static_cast<std::uint64_t>(extent.sector) * kSector, data.size(), data.data(), error)) {
      return false;
    }
    const auto first = static_cast<Index>(m_entries.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    bool continuing = false;  // the previous record has more extents
    std::size_t position = 0;
    int record = 0;
    while (position < data.size()) {
      if (bytes[position] == 0) {
        // A zero length byte means the rest of the sector is unused: from position 1990 reading
        // goes on at 2048.
        position = (position / kSector + 1) * kSector;  // records do not cross sectors
        continue;
      }
      const std::size_t sectorEnd = std::min<std::size_t>((position / kSector + 1) * kSector, data.size());
      Record parsed;
      if (!ParseRecord(bytes + position, sectorEnd - position, parsed)) {
        error = folderName + " has a damaged record";
        return false;
      }
      position += bytes[position];
      // Only the first two records can be "." and "..". The counter is already raised in the next
      // test, so 1 there means the first record.
      if (record++ < 2 && parsed.name.size() == 1 && (parsed.name[0] == '\0' || parsed.name[0] == '\1')) {
        if (pending.index == kRoot && record == 1 && !joliet) {
          suspSkip = SuspSkip(parsed.systemUse);
        }
        continue;  // "." and ".."
      }
      // A further extent of the file before it: its name is ignored, and one piece outside the
      // image marks the whole file. This needs that file to be the last entry still, so sorting
      // waits until the folder is finished.
      if (continuing) {
        Entry& last = m_entries.back();
        m_extents.push_back({parsed.sector, parsed.length});
        ++last.extentCount;
        last.size += parsed.length;
        last.beyondImage = last.beyondImage || !InsideImage(parsed.sector, parsed.length, sectorCount);
        continuing = (parsed.flags & kMoreExtentsFlag) != 0;
        continue;
      }
      if (m_entries.size() >= limits.entries) {
        error = "the image holds too many files";
        return false;
      }
      Entry entry;
      std::string name;
      if (joliet) {
        name = JolietName(parsed.name);
      } else if (suspSkip && parsed.systemUse.size() > *suspSkip) {
        name = RockRidgeName(*m_sectors, parsed.systemUse.substr(*suspSkip));
      }
      if (name.empty()) {
        name = std::string(parsed.name);
      }
      // With Rock Ridge in use the name stays as written, so "notes." keeps its dot, while its key
      // still loses it.
      entry.name = (joliet || !suspSkip) ? ShownName(name) : name;
      entry.key = IsoMatchKey(entry.name);
      entry.directory = (parsed.flags & kDirectoryFlag) != 0;
      entry.size = parsed.length;
      entry.firstExtent = static_cast<std::uint32_t>(m_extents.size());
      entry.extentCount = 1;
      // A file outside the image is only marked, so the rest of the tree stays usable; a folder
      // outside it fails the whole read.
      entry.beyondImage = !InsideImage(parsed.sector, parsed.length, sectorCount);
      m_extents.push_back({parsed.sector, parsed.length});
      continuing = !entry.directory && (parsed.flags & kMoreExtentsFlag) != 0;
      m_entries.push_back(std::move(entry));
    }
    const auto end = static_cast<Index>(m_entries.size());
    // Sorting must come before the folders are queued, since the queue remembers positions.
    // Extents are found through firstExtent and so are not disturbed.
    std::sort(m_entries.begin() + first, m_entries.end(), KeyOrder);
    m_entries[pending.index].firstChild = first;
    m_entries[pending.index].childCount = end - first;
    for (Index child = first; child < end; ++child) {
      if (m_entries[child].directory) {
        // The root has depth 0, so with a limit of 8 a folder at depth 8 is accepted and one at
        // depth 9 is not.
        if (pending.depth + 1 > limits.depth) {
          error = "the image's folders lie too deep";
          return false;
        }
        queue.push_back({child, pending.depth + 1});
      }
    }
  }
  // The SP entry alone decides this, whether or not a name was found; open() then leaves Joliet
  // aside.
  if (!joliet && suspSkip) {
    m_names = Names::RockRidge;
  }
  return true;
}

std::unique_ptr<IsoVolume> IsoVolume::open(std::unique_ptr<SectorSource> sectors, std::string& error,
                                           const Limits& limits) {
  if (!sectors) {
    error = "the image cannot be read";
    return nullptr;
  }
  std::unique_ptr<IsoVolume> volume(new IsoVolume(std::move(sectors)));
  const SectorSource& source = *volume->m_sectors;
  std::array<unsigned char, kSector> descriptor{};
  std::optional<std::array<unsigned char, 34>> primaryRoot;
  std::optional<std::array<unsigned char, 34>> jolietRoot;
  // Looks at sectors 16 to 47 at most. A failed read just ends the scan, and what was found until
  // then decides.
  for (std::uint32_t sector = kFirstDescriptor; sector < kFirstDescriptor + kDescriptorLimit; ++sector) {
    std::string readError;
    if (sector >= source.sectorCount() ||
        !source.read(static_cast<std::uint64_t>(sector) * kSector, kSector, reinterpret_cast<char*>(descriptor.data()),
                     readError)) {
      break;
    }
    if (std::memcmp(descriptor.data() + 1, "CD001", 5) != 0 || descriptor[0] == 255) {
      break;
    }
    std::array<unsigned char, 34> root{};
    // Copied out, since the next round overwrites the descriptor buffer.
    std::memcpy(root.data(), descriptor.data() + 156, root.size());
    if (descriptor[0] == 1 && !primaryRoot) {
      if (Le16(descriptor.data() + 128) != kSector) {
        error = "the image's blocks are not of 2048 bytes";
        return nullptr;
      }
      primaryRoot = root;
      std::string_view label(reinterpret_cast<const char*>(descriptor.data() + 40), 32);
      while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) {
        label.remove_suffix(1);
      }
      volume->m_label = std::string(label);
    } else if (descriptor[0] == 2 && !jolietRoot) {
      const std::string_view escapes(reinterpret_cast<const char*>(descriptor.data() + 88), 32);
      // These three escape sequences mark the Joliet levels; another supplementary volume is
      // passed over.
      if (escapes.find("%/@") != std::string_view::npos || escapes.find("%/C") != std::string_view::npos ||
          escapes.find("%/E") != std::string_view::npos) {
        jolietRoot = root;
      }
    }
  }
  if (!primaryRoot) {
    error = "the image holds no ISO 9660 volume";
    return nullptr;
  }
  const auto readRoot = [&](const std::array<unsigned char, 34>& root, bool joliet, std::string& why) {
    Record record;
    if (!ParseRecord(root.data(), root.size(), record) || (record.flags & kDirectoryFlag) == 0) {
      why = "the volume's root folder record is damaged";
      return false;
    }
    return volume->readTree(record.sector, record.length, joliet, limits, why);
  };
  std::string primaryError;
  const bool primary = readRoot(*primaryRoot, false, primaryError);
  if (primary && volume->m_names == Names::RockRidge) {
    return volume;
  }
  if (jolietRoot) {
    // readTree() clears both arrays, so the primary tree is set aside in case the Joliet one
    // proves damaged.
    std::vector<Entry> entries = std::move(volume->m_entries);
    std::vector<Extent> extents = std::move(volume->m_extents);
    std::string jolietError;
    if (readRoot(*jolietRoot, true, jolietError)) {
      return volume;
    }
    // With both trees unreadable, the Joliet reason is the one reported.
    if (!primary) {
      error = jolietError;
      return nullptr;
    }
    volume->m_entries = std::move(entries);
    volume->m_extents = std::move(extents);
    volume->m_names = Names::Plain;
  }
  if (!primary) {
    error = primaryError;
    return nullptr;
  }
  return volume;
}

std::optional<IsoVolume::Index> IsoVolume::child(Index folder, std::string_view name) const {
  const Entry& parent = m_entries[folder];
  if (!parent.directory) {
    return std::nullopt;
  }
  Entry probe;
  probe.key = IsoMatchKey(name);
  const auto begin = m_entries.begin() + parent.firstChild;
  const auto end = begin + parent.childCount;
  const auto [low, high] =
      std::equal_range(begin, end, probe, [](const Entry& a, const Entry& b) { return a.key < b.key; });
  if (low == high) {
    return std::nullopt;
  }
  const std::string shown = ShownName(name);
  // Among names that differ only in case the exact spelling wins; otherwise the first in sorted
  // order is taken.
  for (auto it = low; it != high; ++it) {
    if (it->name == shown) {
      return static_cast<Index>(it - m_entries.begin());
    }
  }
  return static_cast<Index>(low - m_entries.begin());
}

std::optional<IsoVolume::Index> IsoVolume::find(std::string_view path) const {
  Index current = kRoot;
  while (!path.empty()) {
    // Either separator divides the path here, and empty components are skipped: "/A//B" finds the
    // same as "A\B", and an empty path gives the root.
    const std::size_t separator = path.find_first_of("\\/");
    const std::string_view component = path.substr(0, separator);
    path = separator == std::string_view::npos ? std::string_view() : path.substr(separator + 1);
    if (component.empty()) {
      continue;
    }
    const std::optional<Index> next = child(current, component);
    if (!next) {
      return std::nullopt;
    }
    current = *next;
  }
  return current;
}

bool IsoVolume::read(Index file, std::uint64_t offset, std::size_t length, char* out, std::string& error) const {
  const Entry& entry = m_entries[file];
  if (entry.beyondImage) {
    error = "the file " + entry.name + " lies beyond the end of the image";
    return false;
  }
  // Written without offset + length, which could wrap. Reading 0 bytes at the very end is allowed.
  if (offset > entry.size || length > entry.size - offset) {
    error = "the range lies beyond the end of the file " + entry.name;
    return false;
  }
  // With extents of 4096 and 1000 bytes, 200 bytes from 4000 come as 96 from the first and 104
  // from the start of the second. If a later piece fails, out already holds the earlier ones.
  for (std::uint32_t i = 0; i < entry.extentCount && length > 0; ++i) {
    const Extent& extent = m_extents[entry.firstExtent + i];
    if (offset >= extent.length) {
      offset -= extent.length;
      continue;
    }
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(length, extent.length - offset));
    if (!m_sectors->read(static_cast<std::uint64_t>(extent.sector) * kSector + offset, part, out, error)) {
      return false;
    }
    out += part;
    length -= part;
    offset = 0;
  }
  return true;
}

bool IsoVolume::readAll(Index file, std::string& bytes, std::uint64_t limit, std::string& error) const {
  const Entry& entry = m_entries[file];
  if (entry.directory) {
    error = entry.name + " is a folder";
    return false;
  }
  if (entry.beyondImage) {
    error = "the file " + entry.name + " lies beyond the end of the image";
    return false;
  }
  // Tested before the buffer is sized, so a refused file leaves bytes untouched.
  if (entry.size > limit) {
    error = "the file " + entry.name + " is too large";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(entry.size));
  return read(file, 0, bytes.size(), bytes.data(), error);
}

std::optional<IsoVolume::FileRange> IsoVolume::fileRange(Index file) const {
  const Entry& entry = m_entries[file];
  const SectorSource::Layout& layout = m_sectors->layout();
  // A plain range exists only when the file is one extent and the sectors' data lies without gaps
  // in the image file; other files must go through read().
  if (entry.directory || entry.beyondImage || entry.extentCount != 1 || layout.raw || layout.stride != kSector) {
    return std::nullopt;
  }
  const Extent& extent = m_extents[entry.firstExtent];
  // With start and payload 0, a file at sector 30 begins at byte 61440.
  return FileRange{layout.start + layout.payload + static_cast<std::uint64_t>(extent.sector) * kSector, extent.length};
}
