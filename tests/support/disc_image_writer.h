#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Disc images for the tests: an ISO 9660 image of a folder made by genisoimage (or xorriso as
// mkisofs), and the other forms that the CD tools of the time wrote around its sectors.

// genisoimage or xorriso, whichever is installed; nothing when neither is.
std::optional<std::string> FindIsoMaker();

// Writes an image of `folder` to `image`, with mkisofs options such as "-iso-level 1", "-J",
// "-R"; false, with the reason, when the maker is absent or fails.
bool MakeIsoImage(const std::string& folder, const std::string& image, const std::vector<std::string>& options,
                  std::string& error);

// The 2048-byte sectors of `cooked` as raw 2352-byte sectors with sync, address and mode: mode 1,
// or mode 2 form 1 with its subheader; `subchannel` adds 96 bytes after each (as .mdf files do).
// Error codes are left zero, as no reader checks them.
std::string RawSectors(std::string_view cooked, int mode, bool subchannel = false);

// A Nero image: the track after Nero's 150-sector gap, then the chunk list and the footer.
enum class NeroForm { DiscAtOnce64, DiscAtOnce32, TrackAtOnce64, TrackAtOnce32 };
std::string NeroImage(std::string_view track, NeroForm form, int sectorSize);
