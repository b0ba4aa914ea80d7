// The real worker as it runs: confined before it reads a byte, the only process that maps the
// readers, and stopped at its address-space limit by an archive that asks for too much.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "crc32.h"
#include "support/rar_writer.h"
#include "support/temp_dir.h"
#include "unrar_api.h"
#include "worker_archive.h"

namespace {

// Checks the worker from outside, through what the kernel and the ELF files record about it rather
// than through its own replies. BinFolder gives an empty path when PAGORIN_BIN_DIR is not set, and
// the tests then skip. The first test holds an archive open so that its worker stays alive while
// ProcTable and the fd folder are read. The second sends the patched archive of HugeModelArchive
// through the same opening and follows the error over two calls. The last starts no worker: it
// parses the built files with NeededLibraries.
std::filesystem::path BinFolder() {
  const char* binDir = std::getenv("PAGORIN_BIN_DIR");
  return binDir == nullptr ? std::filesystem::path() : std::filesystem::path(binDir);
}

// The lines of /proc/<pid>/<file>, keyed by what comes before their first run of two blanks or
// a colon.
std::map<std::string, std::string> ProcTable(pid_t pid, const std::string& file) {
  // A file that cannot be opened gives an empty table, and looking up a missing name then gives an
  // empty string.
  std::map<std::string, std::string> table;
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    // In status a line such as "Seccomp:", a tab and "2" gives the key "Seccomp" and the value
    // "2". The names in limits hold single blanks, as in "Max open files", so only two blanks in a
    // row mark their end.
    std::size_t split = line.find(':');
    if (file == "limits") {
      split = line.find("  ");
    }
    if (split != std::string::npos) {
      // The value is the whole rest of the line. For limits that is the soft limit, the hard limit
      // and the unit, so callers cut out the column they need.
      const std::size_t value = line.find_first_not_of(" \t", split + 1);
      table[line.substr(0, split)] = value == std::string::npos ? "" : line.substr(value);
    }
  }
  return table;
}

// The names in a shared object's DT_NEEDED entries, read from its ELF dynamic section.
std::vector<std::string> NeededLibraries(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> needed;
  Elf64_Ehdr header;
  // A file that could not be opened has no bytes and leaves here too, so an empty result can also
  // mean that nothing was read.
  if (bytes.size() < sizeof header) {
    return needed;
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (header.e_phoff + segments.size() * sizeof(Elf64_Phdr) > bytes.size()) {
    return needed;
  }
  std::memcpy(segments.data(), bytes.data() + header.e_phoff, segments.size() * sizeof(Elf64_Phdr));
  // The dynamic section gives the string table as a virtual address, while the bytes here are
  // indexed by file offset. With a segment at address 0x2000 and file offset 0x1000, address
  // 0x2345 becomes 0x1345. An address in no loaded segment gives the file's size, which the bounds
  // check on each name then refuses.
  auto fileOffset = [&](Elf64_Addr address) -> std::size_t {
    for (const Elf64_Phdr& segment : segments) {
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address < segment.p_vaddr + segment.p_filesz) {
        return segment.p_offset + (address - segment.p_vaddr);
      }
    }
    return bytes.size();
  };
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type != PT_DYNAMIC) {
      continue;
    }
    std::vector<Elf64_Dyn> entries;
    Elf64_Addr strings = 0;
    // The entries are gathered before a name is looked up, because DT_NEEDED entries may come
    // before the DT_STRTAB entry that says where their names are.
    for (std::size_t at = segment.p_offset; at + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, bytes.data() + at, sizeof entry);
      entries.push_back(entry);
      if (entry.d_tag == DT_STRTAB) {
        strings = entry.d_un.d_ptr;
      }
    }
    const std::size_t table = fileOffset(strings);
    for (const Elf64_Dyn& entry : entries) {
      if (entry.d_tag == DT_NEEDED && table + entry.d_un.d_val < bytes.size()) {
        // d_val is an offset into the string table, and the name there ends at its zero byte.
        needed.emplace_back(bytes.data() + table + entry.d_un.d_val);
      }
    }
  }
  return needed;
}

// A RAR 2.9 file whose data opens with a PPMd block that asks for a 256 MB model: four bytes
// that make a reader that believes them allocate a quarter of a gigabyte.
std::vector<std::uint8_t> HugeModelArchive() {
  std::vector<std::uint8_t> bytes = WriteStoredRar({RarEntry{"BOOK.TXT", {0xA5, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}});
  constexpr std::size_t kFileHeader = 7 + 13;  // after the marker and the archive header
  // The header's size is a 16-bit little-endian number: bytes 0x20 0x00 mean 32.
  const std::size_t headerSize = static_cast<std::size_t>(bytes[kFileHeader + 5]) | (static_cast<std::size_t>(bytes[kFileHeader + 6]) << 8);
  bytes[kFileHeader + 24] = 29;    // UNP_VER: RAR 2.9
  bytes[kFileHeader + 25] = 0x35;  // METHOD: best, so that the data is decoded
  // The checksum is the low half of the CRC-32 over the header without its own first two bytes. It
  // has to be computed after the version and method are patched, or the header would no longer
  // match it.
  const auto crc = static_cast<std::uint16_t>(Crc32(0, bytes.data() + kFileHeader + 2, headerSize - 2));
  bytes[kFileHeader] = static_cast<std::uint8_t>(crc);
  bytes[kFileHeader + 1] = static_cast<std::uint8_t>(crc >> 8);
  return bytes;
}

// Answering 1 lets the decoding go on. A callback that answered -1 would stop the test itself and
// hide the memory error.
int IgnoreData(unsigned char*, int) { return 1; }

// Skips a test before its body runs when the built worker cannot be located, and gives each test a
// temporary folder of its own.
class RealWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BinFolder().empty()) {
      GTEST_SKIP() << "PAGORIN_BIN_DIR is not set: run the test through ctest";
    }
  }
  TempDir m_folder;
};

}  // namespace

TEST_F(RealWorker, IsConfinedBeforeItReadsTheArchive) {
  const std::string path = m_folder.write("book.rar", WriteStoredRar({RarEntry{"BOOK.TXT", {'a', 'b'}}}));
  int result = -1;
  auto archive = WorkerArchive::open(DefaultWorkerLaunch(), path, RAR_OM_EXTRACT, result);
  ASSERT_EQ(result, ERAR_SUCCESS);
  ASSERT_NE(archive, nullptr);
  const pid_t worker = archive->workerPid();
  auto status = ProcTable(worker, "status");
  // Mode 2 is seccomp's filter mode.
  EXPECT_EQ(status["Seccomp"], "2") << "a system-call filter is in force";
  EXPECT_EQ(status["NoNewPrivs"], "1");
  auto limits = ProcTable(worker, "limits");
  // The limit equals the number of descriptors expected below, 0 to 6, so the worker has no number
  // left for opening another file.
  EXPECT_EQ(limits["Max open files"].substr(0, 1), "7") << limits["Max open files"];
  EXPECT_EQ(limits["Max core file size"].substr(0, 1), "0");
  const std::string addressSpace = limits["Max address space"];
  // The limit grows with the archive: 256 MiB is 268435456 bytes, so an archive of 100 bytes gives
  // 268435556.
  const std::uint64_t expected = 256ull * 1024 * 1024 + std::filesystem::file_size(path);
  EXPECT_EQ(addressSpace.substr(0, addressSpace.find(' ')), std::to_string(expected));
  // rfind with position 0 looks only at the start of the value, so this asks that the soft limit
  // is not "unlimited".
  EXPECT_NE(limits["Max cpu time"].rfind("unlimited", 0), 0u) << limits["Max cpu time"];
  // Nothing but what it was given; what it prints goes nowhere.
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(worker) + "/fd")) {
    fds.push_back(std::stoi(entry.path().filename().string()));
  }
  // A directory is listed in no fixed order, so the numbers are sorted before they are compared.
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(worker) + "/fd/2"), "/dev/null");
  // The archive is the one the caller opened.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(worker) + "/fd/3"),
            std::filesystem::canonical(path));
}

TEST_F(RealWorker, AnArchiveThatAsksForAHugeModelEndsAtTheAddressSpaceLimit) {
  const std::string path = m_folder.write("book.rar", HugeModelArchive());
  int result = -1;
  auto archive = WorkerArchive::open(DefaultWorkerLaunch(), path, RAR_OM_EXTRACT, result);
  ASSERT_EQ(result, ERAR_SUCCESS);
  archive->setDataCallback(IgnoreData);
  ArchiveEntryInfo entry;
  // The header is intact and is read normally; the model is asked for only once the data is
  // decoded.
  ASSERT_EQ(archive->readHeader(entry), ERAR_SUCCESS);
  EXPECT_EQ(archive->processFile(RAR_TEST), ERAR_NO_MEMORY);
  // The failure stays with the handle: a later call repeats the same code.
  EXPECT_EQ(archive->readHeader(entry), ERAR_NO_MEMORY) << "the handle gives errors only";
}

// Only direct dependencies are compared, since DT_NEEDED does not list what those libraries need
// in turn.
TEST(RarLibraryLinks, NeitherReaderIsLinkedIntoTheLibraryButBothIntoTheWorker) {
  if (BinFolder().empty()) {
    GTEST_SKIP() << "PAGORIN_BIN_DIR is not set: run the test through ctest";
  }
  const auto mentionsAReader = [](const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
      return name.find("unarr") != std::string::npos || name.find("libarchive") != std::string::npos;
    });
  };
  const std::vector<std::string> library = NeededLibraries(BinFolder() / "libunrar.so");
  // Without this, a library that could not be read would give no names and pass the next check for
  // the wrong reason.
  ASSERT_FALSE(library.empty()) << "libunrar.so's dynamic section could not be read";
  EXPECT_FALSE(mentionsAReader(library));
  // This also shows that the search by name can find a reader at all.
  EXPECT_TRUE(mentionsAReader(NeededLibraries(BinFolder() / "pagorin-unrar-worker")));
}
