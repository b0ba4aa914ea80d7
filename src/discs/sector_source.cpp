/*
 * Turns a disc image file into one stream of 2048-byte sectors, whatever container or sector size
 * it uses. SectorSource::open tells the kinds apart: a .cue name goes through ParseCueSheet, other
 * files are searched for a Nero footer, and what remains is probed for a raw sync pattern. Each
 * path yields a Layout, from which the constructor works out once how many sectors fit. Reads
 * check that count first, then map logical offsets to file positions through the same Layout. The
 * descriptor passed in belongs to this code from the call on and is closed on failure too.
 */
#include "discs/sector_source.h"

#include "platform/ascii_case.h"
#include "platform/folder_entry.h"
#include "platform/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kRawSector = 2352;
constexpr std::uint32_t kRawWithSubchannel = 2448;
// A mode 2 sector stored without its 16 bytes of sync and header, so the payload found at 24 in a
// raw sector starts at 8 here.
constexpr std::uint32_t kMode2Sector = 2336;
constexpr std::array<unsigned char, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// A cue sheet is a page of text; anything larger is not one.
constexpr std::size_t kCueSheetLimit = 1 << 20;
// Nero's chunk list is short; a longer one is damage.
constexpr int kNeroChunkLimit = 256;

// Takes at most 8 bytes; the first is the most significant, so 00 00 09 30 gives 2352.
std::uint64_t BigEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// A position too close to the end of the file, or a failed read, counts as no sync, so Probe can
// ask about a second sector that may not exist.
bool HasSync(int fd, std::uint64_t fileSize, std::uint64_t at) {
  std::array<char, kSync.size()> head{};
  return at + kSync.size() <= fileSize && ReadAllAt(fd, at, head.data(), head.size()) &&
         std::memcmp(head.data(), kSync.data(), kSync.size()) == 0;
}

// The layout of a track whose sector size a container states.
SectorSource::Layout TrackLayout(int fd, std::uint64_t fileSize, std::uint64_t start, std::uint64_t end,
                                 std::uint32_t sectorSize) {
  // Sizes 2336 and 2048 settle the layout without a look at the sectors. The others need the probe
  // to find out whether sync and header are present.
  SectorSource::Layout layout;
  if (sectorSize == kMode2Sector) {
    layout.stride = kMode2Sector;
    layout.payload = 8;  // the subheader, then the data of form 1
    layout.start = start;
  } else if (sectorSize == SectorSource::kSectorSize) {
    layout.start = start;
  } else {
    layout = sector_layout::Probe(fd, fileSize, start);
    if (sectorSize == kRawSector || sectorSize == kRawWithSubchannel) {
      // The stated size wins over the probed one: Probe tells 2448 from 2352 by the sync of the
      // second sector, which a track of one sector does not have.
      layout.stride = sectorSize;
    }
  }
  layout.end = end;
  return layout;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - ending.size()), ending);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  // The carriage return goes too, since ParseCueSheet splits at the newline alone and a sheet with
  // CR LF line ends would otherwise keep it in the last word.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The next word, or the quoted text, of a cue line.
std::string_view NextWord(std::string_view& line) {
  // Consumes what it returns, so repeated calls walk along the line: FILE "My Disc.bin" BINARY
  // gives FILE, then My Disc.bin, then BINARY. At the end of the line the word is empty.
  line = Trim(line);
  std::string_view word;
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    // Without a closing quote the rest of the line is the text.
    word = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    line = close == std::string_view::npos ? std::string_view() : line.substr(close + 1);
  } else {
    const std::size_t space = line.find_first_of(" \t");
    word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space);
  }
  return word;
}

// "mm:ss:ff" in frames of 1/75 s.
std::optional<std::uint64_t> ParseMsf(std::string_view text) {
  std::array<std::uint64_t, 3> parts{};
  std::size_t part = 0;
  bool digits = false;
  for (const char c : text) {
    if (c == ':') {
      // A colon needs a digit before it, and the part number is checked before it is used as an
      // index, so a third colon ends the parse.
      if (!digits || ++part >= parts.size()) {
        return std::nullopt;
      }
      digits = false;
    } else if (c >= '0' && c <= '9' && parts[part] < 100000) {
      parts[part] = parts[part] * 10 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (part != 2 || !digits || parts[1] >= 60 || parts[2] >= 75) {
    return std::nullopt;
  }
  // For example 00:02:00 gives (0 * 60 + 2) * 75 + 0 = 150 frames, and a frame is one sector.
  return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

}  // namespace

namespace sector_layout {

// Without a sync at the start the default layout stands: plain sectors of 2048 bytes. The end
// stays 0, which means the end of the file.
SectorSource::Layout Probe(int fd, std::uint64_t fileSize, std::uint64_t start) {
  SectorSource::Layout layout;
  layout.start = start;
  if (HasSync(fd, fileSize, start)) {
    layout.raw = true;
    layout.stride = kRawSector;
    // 2352 is kept unless the second sync is missing there and present at 2448, so an image of a
    // single raw sector counts as 2352.
    if (!HasSync(fd, fileSize, start + kRawSector) && HasSync(fd, fileSize, start + kRawWithSubchannel)) {
      layout.stride = kRawWithSubchannel;
    }
  }
  return layout;
}

// Three outcomes: a layout, nothing with the error untouched (no Nero footer, so the caller may
// probe instead), or nothing with the error set (a footer without a usable track).
std::optional<SectorSource::Layout> FromNeroFooter(int fd, std::uint64_t fileSize, std::string& error) {
  std::array<unsigned char, 12> tail{};
  if (fileSize < tail.size() || !ReadAllAt(fd, fileSize - tail.size(), reinterpret_cast<char*>(tail.data()), tail.size())) {
    return std::nullopt;
  }
  std::uint64_t chunks = 0;
  bool wide = false;  // the second form, with 64-bit offsets
  // The wide form fills the last 12 bytes: its name, then an 8-byte offset of the first chunk. The
  // narrow form fills the last 8, so its name is at 4 in the tail and its 4-byte offset at 8.
  if (std::memcmp(tail.data(), "NER5", 4) == 0) {
    chunks = BigEndian(tail.data() + 4, 8);
    wide = true;
  } else if (std::memcmp(tail.data() + 4, "NERO", 4) == 0) {
    chunks = BigEndian(tail.data() + 8, 4);
  } else {
    return std::nullopt;
  }
  const std::uint64_t footer = fileSize - (wide ? 12 : 8);
  std::uint64_t at = chunks;
  for (int count = 0; count < kNeroChunkLimit; ++count) {
    std::array<unsigned char, 8> head{};
    // The order matters: the subtraction is made only once the position is known not to pass the
    // footer, else it would wrap around. It also ensures that the size check below cannot wrap.
    if (at > footer || footer - at < head.size() || !ReadAllAt(fd, at, reinterpret_cast<char*>(head.data()), head.size())) {
      break;
    }
    const std::string_view id(reinterpret_cast<const char*>(head.data()), 4);
    const std::uint64_t size = BigEndian(head.data() + 4, 4);
    if (id == "END!") {
      break;
    }
    if (size > footer - at - head.size()) {
      break;
    }
    const bool dao = id == "DAOX" || id == "DAOI";
    const bool tao = id == "ETN2" || id == "ETNF";
    // A larger chunk is stepped over rather than read, which bounds the memory that a damaged size
    // can claim.
    if ((dao || tao) && size <= (1u << 16)) {
      std::string body(size, '\0');
      if (!ReadAllAt(fd, at + head.size(), body.data(), body.size())) {
        break;
      }
      const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
      const bool wideTrack = id == "DAOX" || id == "ETN2";
      // Disc-at-once: a 22-byte head, then per track its ISRC, sector size, mode and three
      // offsets (index 0, index 1, end). Track-at-once: per track its offset, length and mode.
      const std::size_t first = dao ? 22 : 0;
      // The sizes follow from the offset width: 18 bytes and three offsets make 42 or 30, two
      // offsets and 12 more bytes make 32 or 20.
      const std::size_t entry = dao ? (wideTrack ? 42 : 30) : (wideTrack ? 32 : 20);
      // An incomplete entry at the end of the chunk is ignored.
      for (std::size_t track = first; track + entry <= body.size(); track += entry) {
        const unsigned char* t = bytes + track;
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::uint32_t sectorSize = 0;
        unsigned mode = 0;
        if (dao) {
          sectorSize = static_cast<std::uint32_t>(BigEndian(t + 12, 2));
          mode = t[14];
          const int width = wideTrack ? 8 : 4;
          // Skips the index 0 offset, so the layout starts at index 1 and sector 0 is the track's
          // first sector after the pregap.
          begin = BigEndian(t + 18 + width, width);
          end = BigEndian(t + 18 + 2 * width, width);
        } else {
          const int width = wideTrack ? 8 : 4;
          begin = BigEndian(t, width);
          end = begin + BigEndian(t + width, width);
          mode = static_cast<unsigned>(BigEndian(t + 2 * width, 4));
          sectorSize = mode == 0 ? SectorSource::kSectorSize : mode == 3 ? kMode2Sector : kRawSector;
        }
        if (mode == 7 || mode == 0x10) {
          continue;  // audio
        }
        if (begin >= end || end > footer) {
          error = "the Nero track list points beyond the image";
          return std::nullopt;
        }
        // The first track that is not audio decides; later ones are not looked at.
        return TrackLayout(fd, fileSize, begin, end, sectorSize);
      }
    }
    // Moves on by at least the 8 bytes of the head, so even empty chunks bring the walk forward.
    at += head.size() + size;
  }
  // Each break above and an exhausted chunk limit end here, so a broken chain and a list of audio
  // tracks alone give the same message.
  error = "the Nero footer names no data track";
  return std::nullopt;
}

// Goes line by line and remembers the latest FILE and TRACK; the answer is ready at the first
// INDEX 01 of a track with a data mode. INDEX 00 and unknown commands are passed over.
std::optional<CueTrack> ParseCueSheet(const std::string& text, std::string& error) {
  std::string_view rest(text);
  std::string file;
  CueTrack current;
  bool inData = false;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    const std::string_view command = NextWord(line);
    if (EqualsIgnoringAsciiCase(command, "FILE")) {
      file = std::string(NextWord(line));
      // An INDEX counts only after a TRACK of this file, so the previous file's track must not
      // stay open.
      inData = false;
    } else if (EqualsIgnoringAsciiCase(command, "TRACK")) {
      NextWord(line);  // its number
      const std::string_view mode = NextWord(line);
      inData = true;
      current = CueTrack{};
      current.file = file;
      if (EqualsIgnoringAsciiCase(mode, "MODE1/2048") || EqualsIgnoringAsciiCase(mode, "MODE2/2048")) {
        current.stride = SectorSource::kSectorSize;
      } else if (EqualsIgnoringAsciiCase(mode, "MODE1/2352") || EqualsIgnoringAsciiCase(mode, "MODE2/2352")) {
        current.stride = kRawSector;
        current.raw = true;
      } else if (EqualsIgnoringAsciiCase(mode, "MODE2/2336")) {
        current.stride = kMode2Sector;
        current.payload = 8;
      } else {
        inData = false;  // audio, or a mode of no use here
      }
    } else if (EqualsIgnoringAsciiCase(command, "INDEX") && inData) {
      const std::string_view number = NextWord(line);
      if (number == "01" || number == "1") {
        const std::optional<std::uint64_t> frames = ParseMsf(NextWord(line));
        if (!frames) {
          error = "the cue sheet has an unreadable INDEX";
          return std::nullopt;
        }
        if (current.file.empty()) {
          error = "the cue sheet names no FILE before its TRACK";
          return std::nullopt;
        }
        // The sheet counts in sectors, the layout in bytes: INDEX 01 00:02:00 in MODE1/2352 is 150
        // * 2352 = 352800.
        current.start = *frames * current.stride;
        return current;
      }
    }
  }
  error = "the cue sheet names no data track";
  return std::nullopt;
}

}  // namespace sector_layout

SectorSource::SectorSource(int fd, std::uint64_t fileSize, const Layout& layout)
    : m_fd(fd), m_layout(layout) {
  const std::uint64_t end = (layout.end == 0 || layout.end > fileSize) ? fileSize : layout.end;
  // A raw sector's payload starts at 16 or 24 depending on its mode; the larger is assumed, as the
  // mode is not known before the sector is read.
  const std::uint64_t needed = layout.raw ? 24u + kSectorSize : layout.payload + kSectorSize;
  m_count = 0;
  if (end > layout.start && end - layout.start >= needed) {
    // The last sector counts when its payload is whole.
    m_count = (end - layout.start - needed) / layout.stride + 1;
  }
}

SectorSource::~SectorSource() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

std::unique_ptr<SectorSource> SectorSource::withLayout(int fd, std::uint64_t fileSize, const Layout& layout) {
  // A shorter stride would make payloads overlap, and zero would divide by zero in the
  // constructor. The descriptor is closed here because no source exists yet to do it.
  if (layout.stride < kSectorSize) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SectorSource>(new SectorSource(fd, fileSize, layout));
}

// The error must be empty on entry: after the Nero check, any text in it is taken as a damaged
// footer and stops the probe.
std::unique_ptr<SectorSource> SectorSource::open(int fd, const std::string& name, const std::string& folder,
                                                 std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "not a regular file";
    return nullptr;
  }
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  if (EndsWithIgnoringCase(name, ".cue")) {
    std::string text;
    if (fileSize > kCueSheetLimit) {
      ::close(fd);
      error = "the cue sheet is too large";
      return nullptr;
    }
    text.resize(fileSize);
    // The sheet's descriptor is finished with after this read; the source gets one of its own for
    // the data file.
    const bool read = ReadAllAt(fd, 0, text.data(), text.size());
    ::close(fd);
    if (!read) {
      error = "the cue sheet cannot be read";
      return nullptr;
    }
    const std::optional<sector_layout::CueTrack> track = sector_layout::ParseCueSheet(text, error);
    if (!track) {
      return nullptr;
    }
    // The sheet's file lies beside it, whatever folder the sheet was written in.
    std::string_view fileName = track->file;
    if (const std::size_t slash = fileName.find_last_of("/\\"); slash != std::string_view::npos) {
      fileName.remove_prefix(slash + 1);
    }
    // A name that ended in a slash is empty by now, and the dots would name a folder.
    if (fileName.empty() || fileName == "." || fileName == "..") {
      error = "the cue sheet names no file";
      return nullptr;
    }
    std::string path = folder.empty() ? std::string(".") : folder;
    path += '/';
    std::string dataPath = path + std::string(fileName);
    struct stat dataInfo {};
    if (::stat(dataPath.c_str(), &dataInfo) != 0) {
      // The exact name is tried first; only when it is missing does another spelling in the same
      // folder serve, as sheets often differ from their files in case.
      if (const std::optional<std::string> match = FindEntryIgnoringCase(path, fileName)) {
        dataPath = path + *match;
      }
    }
    const RegularFileOpen data = OpenRegularFileForReading(dataPath.c_str());
    // The size is taken from the open descriptor, replacing what the earlier lookup by path found,
    // so it belongs to the very file that is read.
    if (data.fd < 0 || ::fstat(data.fd, &dataInfo) != 0) {
      if (data.fd >= 0) {
        ::close(data.fd);
      }
      error = "the file of the cue sheet, " + std::string(fileName) + ", cannot be opened";
      return nullptr;
    }
    // The end stays 0, so sectors are counted up to the end of the data file.
    Layout layout;
    layout.start = track->start;
    layout.stride = track->stride;
    layout.raw = track->raw;
    layout.payload = track->payload;
    std::unique_ptr<SectorSource> source = withLayout(data.fd, static_cast<std::uint64_t>(dataInfo.st_size), layout);
    source->m_dataPath = dataPath;
    return source;
  }
  std::unique_ptr<SectorSource> source;
  if (std::optional<Layout> nero = sector_layout::FromNeroFooter(fd, fileSize, error)) {
    source = withLayout(fd, fileSize, *nero);
  } else if (!error.empty()) {
    ::close(fd);
    return nullptr;
  } else {
    source = withLayout(fd, fileSize, sector_layout::Probe(fd, fileSize, 0));
  }
  if (source) {
    source->m_dataPath = name;
  }
  return source;
}

bool SectorSource::readRawSectors(std::uint64_t first, std::size_t count, std::vector<char>& buffer,
                                  std::string& error) const {
  // Whole sectors but the last, of which the payload is enough; the sector count ensures it.
  constexpr std::size_t kHeadAndForm1 = 24 + kSectorSize;
  // The count must not be 0, or the subtraction wraps. Two sectors of 2352 bytes need 2352 + 2072
  // = 4424 bytes, the same figure the constructor demands of the file.
  buffer.resize((count - 1) * m_layout.stride + kHeadAndForm1);
  if (!ReadAllAt(m_fd, m_layout.start + first * m_layout.stride, buffer.data(), buffer.size())) {
    error = "the image cannot be read";
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto* head = reinterpret_cast<const unsigned char*>(buffer.data() + i * m_layout.stride);
    const std::uint64_t sector = first + i;
    // Each sector is checked, not just the first, since a track of another kind may follow within
    // the counted range.
    if (std::memcmp(head, kSync.data(), kSync.size()) != 0) {
      error = "sector " + std::to_string(sector) + " is no data sector";
      return false;
    }
    // Byte 15 of the header is the mode. In mode 2 the bit 0x20 of the submode byte marks form 2,
    // whose payload is not 2048 bytes.
    if (head[15] != 1 && (head[15] != 2 || (head[18] & 0x20) != 0)) {
      error = "sector " + std::to_string(sector) + " holds no 2048 bytes of data";
      return false;
    }
  }
  return true;
}

bool SectorSource::read(std::uint64_t offset, std::size_t length, char* out, std::string& error) const {
  const std::uint64_t total = m_count * kSectorSize;
  // Comparing with what remains after the offset avoids a sum that could overflow. Once this
  // holds, the sector numbers below stay under the count.
  if (offset > total || length > total - offset) {
    error = "the data lies beyond the end of the image";
    return false;
  }
  // Payloads touch each other in this layout, so one read covers the range. The other two layouts
  // go piece by piece, and a failure there may leave the output partly filled.
  if (!m_layout.raw && m_layout.stride == kSectorSize) {
    if (!ReadAllAt(m_fd, m_layout.start + m_layout.payload + offset, out, length)) {
      error = "the image cannot be read";
      return false;
    }
    return true;
  }
  if (m_layout.raw) {
    // Runs of sectors in one read each.
    constexpr std::uint64_t kRun = 32;
    std::vector<char> buffer;
    while (length > 0) {
      const std::uint64_t first = offset / kSectorSize;
      // The last byte wanted decides the last sector: offset 3000 and length 3000 give sectors 1
      // to 5999 / 2048 = 2. The loop condition keeps the length above 0, so the subtraction is
      // sound.
      const std::uint64_t last = (offset + length - 1) / kSectorSize;
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(last - first + 1, kRun));
      if (!readRawSectors(first, count, buffer, error)) {
        return false;
      }
      for (std::size_t i = 0; i < count && length > 0; ++i) {
        const char* head = buffer.data() + i * m_layout.stride;
        // Decided for each sector, as modes may be mixed within a run.
        const std::size_t payload = head[15] == 1 ? 16 : 24;
        const std::size_t within = static_cast<std::size_t>(offset % kSectorSize);
        // Only the first part can start inside a sector: for offset 3000 it is 2048 - 952 = 1096
        // bytes, after which the offset is 4096 and the remaining 1904 bytes start a sector.
        const std::size_t part = std::min<std::size_t>(length, kSectorSize - within);
        std::memcpy(out, head + payload + within, part);
        out += part;
        offset += part;
        length -= part;
      }
    }
    return true;
  }
  // What is left are sectors without sync but with a gap between payloads. With a stride of 2336
  // and the payload at 8, sector 3 is read from 3 * 2336 + 8 = 7016 bytes after the start.
  while (length > 0) {
    const std::uint64_t sector = offset / kSectorSize;
    const std::size_t within = static_cast<std::size_t>(offset % kSectorSize);
    const std::size_t part = std::min<std::size_t>(length, kSectorSize - within);
    if (!ReadAllAt(m_fd, m_layout.start + sector * m_layout.stride + m_layout.payload + within, out, part)) {
      error = "the image cannot be read";
      return false;
    }
    out += part;
    offset += part;
    length -= part;
  }
  return true;
}
