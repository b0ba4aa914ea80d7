/*
 * Makes disc images in separate steps: MakeIsoImage runs an installed program to turn a folder
 * into an ISO image, RawSectors wraps 2048-byte sectors in raw CD sectors, and NeroImage puts a
 * track behind a gap and appends the chunks that describe it. The last two work on strings in
 * memory. RawSectors leaves the error detection and correction bytes zero.
 */
#include "support/disc_image_writer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

constexpr std::size_t kSector = 2048;
// The track begins at byte 307200, whatever its own sector size.
constexpr std::size_t kNeroGap = 150 * 2048;

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    // Without a colon left, npos makes substr take the whole rest, and the step below then empties
    // the view and ends the loop.
    const std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
  }
  return std::nullopt;
}

void PutBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// One decimal digit in each half of the byte, for values up to 99: 74 becomes 0x74.
unsigned char Bcd(unsigned value) { return static_cast<unsigned char>((value / 10) << 4 | (value % 10)); }

}  // namespace

std::optional<std::string> FindIsoMaker() {
  if (std::optional<std::string> maker = FindProgram("genisoimage")) {
    return maker;
  }
  return FindProgram("xorriso");
}

bool MakeIsoImage(const std::string& folder, const std::string& image, const std::vector<std::string>& options,
                  std::string& error) {
  const std::optional<std::string> maker = FindIsoMaker();
  if (!maker) {
    error = "neither genisoimage nor xorriso is installed";
    return false;
  }
  std::vector<std::string> words{*maker};
  // In this mode xorriso takes mkisofs options, so the words added below serve both programs.
  if (std::filesystem::path(*maker).filename() == "xorriso") {
    words.insert(words.end(), {"-as", "mkisofs"});
  }
  words.insert(words.end(), {"-quiet", "-V", "PAGORIN_TEST"});
  words.insert(words.end(), options.begin(), options.end());
  words.insert(words.end(), {"-o", image, folder});
  // These pointers lead into the strings of words, which must not change until the child is
  // spawned.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is dropped; the maker's error messages still reach the caller's standard
  // error.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "cannot start " + *maker;
    return false;
  }
  int status = 0;
  // waitpid gives -1 when a signal interrupts it, and status is not filled in until the child has
  // been reaped.
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = *maker + " failed";
    return false;
  }
  return true;
}

std::string RawSectors(std::string_view cooked, int mode, bool subchannel) {
  std::string raw;
  // Rounds up: 2049 bytes make two sectors, the second holding one byte and zeros after it.
  const std::size_t count = (cooked.size() + kSector - 1) / kSector;
  raw.reserve(count * (subchannel ? 2448 : 2352));
  for (std::size_t sector = 0; sector < count; ++sector) {
    std::string one(2352, '\0');
    one[0] = '\0';
    // The sync pattern is ten 0xFF bytes between two zeros, bytes 0 to 11.
    for (int i = 1; i <= 10; ++i) {
      one[static_cast<std::size_t>(i)] = '\xFF';
    }
    // Minute, second and frame, at 75 frames a second: sector 0 is 00:02:00, and sector 4350 gives
    // 4500, which is 01:00:00.
    const unsigned address = static_cast<unsigned>(sector) + 150;  // the two seconds before the track
    one[12] = static_cast<char>(Bcd(address / 75 / 60));
    one[13] = static_cast<char>(Bcd(address / 75 % 60));
    one[14] = static_cast<char>(Bcd(address % 75));
    one[15] = static_cast<char>(mode);
    // Mode 1 data follows the 12 sync and 4 header bytes; in mode 2 an 8-byte subheader comes
    // between.
    const std::size_t payload = mode == 1 ? 16 : 24;
    if (mode == 2) {
      // The subheader holds its four bytes twice, so the submode is set in both copies.
      one[18] = one[22] = '\x08';  // submode: data, form 1
    }
    const std::string_view data = cooked.substr(sector * kSector, kSector);
    // Replaces just as many bytes as there are, so a short last sector still comes out 2352 bytes
    // long.
    one.replace(payload, data.size(), data);
    raw += one;
    if (subchannel) {
      raw.append(96, '\0');
    }
  }
  return raw;
}

std::string NeroImage(std::string_view track, NeroForm form, int sectorSize) {
  std::string image(kNeroGap, '\0');
  image += track;
  const std::uint64_t begin = kNeroGap;
  const std::uint64_t end = kNeroGap + track.size();
  const bool wide = form == NeroForm::DiscAtOnce64 || form == NeroForm::TrackAtOnce64;
  // Where the first chunk will start, taken before any is appended; the trailer gives this offset
  // so that a reader can find the chunks from the end of the file.
  const std::uint64_t chunks = image.size();
  // Built apart from the image because its size is written before it.
  std::string body;
  std::string id;
  if (form == NeroForm::DiscAtOnce64 || form == NeroForm::DiscAtOnce32) {
    id = wide ? "DAOX" : "DAOI";
    PutBigEndian(body, 0, 4);  // the chunk's size once more, unused
    body.append(14, '\0');     // catalogue number
    PutBigEndian(body, 0, 2);  // TOC type
    body.push_back('\1');      // first and last track
    body.push_back('\1');
    body.append(12, '\0');     // ISRC
    PutBigEndian(body, static_cast<std::uint64_t>(sectorSize), 2);
    body.push_back(sectorSize == 2048 ? '\0' : '\6');  // mode
    body.append(3, '\0');
    const int width = wide ? 8 : 4;
    PutBigEndian(body, begin, width);  // index 0
    PutBigEndian(body, begin, width);  // index 1
    PutBigEndian(body, end, width);
  } else {
    id = wide ? "ETN2" : "ETNF";
    const int width = wide ? 8 : 4;
    PutBigEndian(body, begin, width);
    // A length, where the disc-at-once form has an end offset: a track of 4096 bytes gives 4096
    // here and 311296 there.
    PutBigEndian(body, end - begin, width);
    PutBigEndian(body, sectorSize == 2048 ? 0 : 6, 4);  // mode
    PutBigEndian(body, 0, 4);                             // start sector
    PutBigEndian(body, 0, wide ? 8 : 4);
  }
  image += "CUEX";
  PutBigEndian(image, 0, 4);
  image += id;
  PutBigEndian(image, body.size(), 4);
  image += body;
  image += "END!";
  PutBigEndian(image, 0, 4);
  // The trailer is 12 bytes in the 64-bit forms and 8 in the others, so its id tells a reader how
  // wide the offset is.
  if (wide) {
    image += "NER5";
    PutBigEndian(image, chunks, 8);
  } else {
    image += "NERO";
    PutBigEndian(image, chunks, 4);
  }
  return image;
}
