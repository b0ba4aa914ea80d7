#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The 2048-byte logical sectors of a disc image, wherever the image keeps them: one after the
// other (.iso), inside raw 2352-byte sectors of mode 1 or mode 2 form 1 (.bin, .mdf, also with 96
// bytes of subchannel), behind a Nero footer (.nrg) or in the first data track of a .cue sheet.
class SectorSource {
 public:
  static constexpr std::uint32_t kSectorSize = 2048;

  // How the sectors lie in the file.
  struct Layout {
    std::uint64_t start = 0;         // where sector 0 begins
    std::uint32_t stride = kSectorSize;  // from one sector to the next
    bool raw = false;                // with sync and header: the payload's place depends on its mode
    std::uint32_t payload = 0;       // where the payload begins in a sector that is not raw
    std::uint64_t end = 0;           // where the track ends; 0 for the end of the file
  };

  // Takes over the descriptor (closed with the source). `name` is the file's name, whose ending
  // tells a cue sheet; the file a sheet names is looked for in `folder`.
  static std::unique_ptr<SectorSource> open(int fd, const std::string& name, const std::string& folder,
                                            std::string& error);
  // The same over a layout found elsewhere.
  static std::unique_ptr<SectorSource> withLayout(int fd, std::uint64_t fileSize, const Layout& layout);

  SectorSource(const SectorSource&) = delete;
  SectorSource& operator=(const SectorSource&) = delete;
  ~SectorSource();

  // Whole sectors that the file holds.
  std::uint64_t sectorCount() const { return m_count; }
  const Layout& layout() const { return m_layout; }
  // The file that holds the sectors: the image itself, or the file its cue sheet names.
  const std::string& dataPath() const { return m_dataPath; }

  // `length` bytes from byte `offset` of the logical sector stream; false (with the reason) when
  // they lie beyond the image, a raw sector carries no data of 2048 bytes, or the read fails.
  bool read(std::uint64_t offset, std::size_t length, char* out, std::string& error) const;

 private:
  SectorSource(int fd, std::uint64_t fileSize, const Layout& layout);  // counts the sectors that fit
  // `count` (at least one) raw sectors from `first` into the buffer, each checked for its sync
  // and for a mode that carries 2048 bytes.
  bool readRawSectors(std::uint64_t first, std::size_t count, std::vector<char>& buffer, std::string& error) const;

  int m_fd;
  std::string m_dataPath;
  Layout m_layout;
  std::uint64_t m_count;
};

// Parsing helpers, public so that the tests and the fuzz target reach them.
namespace sector_layout {

// The layout of a file that starts with sector 0 (a plain or raw image), from its first bytes.
SectorSource::Layout Probe(int fd, std::uint64_t fileSize, std::uint64_t start);

// The data track of a Nero image from its footer; nothing when the file has no Nero footer.
// `error` is set when the footer is there but its chunks are damaged.
std::optional<SectorSource::Layout> FromNeroFooter(int fd, std::uint64_t fileSize, std::string& error);

// The first data track of a cue sheet: its file's name and where its sectors lie; nothing (with
// the reason) when the sheet names none.
struct CueTrack {
  std::string file;
  std::uint64_t start = 0;   // byte offset of INDEX 01 in the file
  std::uint32_t stride = 0;  // 2048, 2336 or 2352
  bool raw = false;
  std::uint32_t payload = 0;
};
std::optional<CueTrack> ParseCueSheet(const std::string& text, std::string& error);

}  // namespace sector_layout
