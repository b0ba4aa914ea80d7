// Disc images read directly. Opening a book's archive (the disc check, the lookup and the sealed
// copy the worker gets) from an image of 13,000 files and 650 MB, warm, beside the same from the
// disc's folder and beside libarchive's sequential reader (bsdtar -xOf IMAGE PATH) that finds the
// same archive; and the million-record catalogue loaded from an image beside the same file in a
// folder. Counters give the bytes read beyond the archive's own.
#include "app/catalogue_folder.h"
#include "catalogue/book_table.h"
#include "platform/codepage.h"
#include "platform/drive_table.h"
#include "retrieval/disc_location.h"
#include "support/dbase_writer.h"
#include "support/disc_image_writer.h"
#include "support/rar_writer.h"
#include "support/recorders.h"
#include "support/synthetic_catalogue.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

extern char** environ;

namespace {

constexpr int kFiles = 13'000;
constexpr std::size_t kFileSize = 50'000;  // 13,000 of them fill a disc of 650 MB

// The bytes this process has read so far, by any read call.
std::int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") {
      return value;
    }
  }
  return 0;
}

std::optional<std::string> FindOnPath(const char* name) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(folder) + name;
    if (::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

// A disc of 13,000 archives in 26 genre folders and the book's archive in a folder after them, as a
// folder and as a level 1 image of it; made once per run.
struct LargeDisc {
  TempDir dir;
  std::string folder;
  std::string image;
  std::string archive;  // the book's archive in the folder
  std::string error;

  LargeDisc() {
    folder = dir.file("disc");
    const std::string filler(kFileSize, 'x');
    for (int i = 0; i < kFiles; ++i) {
      std::string bytes = filler;
      bytes.replace(0, 8, std::to_string(10'000'000 + i));
      dir.write("disc/RUSSIAN/A" + std::to_string(i % 26 + 10) + "/F" + std::to_string(100'000 + i) + ".RAR", bytes);
    }
    dir.write("disc/LIBRARY.#01", "");
    const std::string text = Utf8ToOem("Глава первая\r\n") + std::string(200'000, 'a');
    archive = dir.write("disc/RUSSIAN/DRAMA/BOOK.RAR",
                        WriteStoredRar({{"BOOK.TXT", std::vector<std::uint8_t>(text.begin(), text.end())}}));
    image = dir.file("disc.iso");
    if (!MakeIsoImage(folder, image, {"-iso-level", "1", "-relaxed-filenames"}, error)) {
      image.clear();
    }
  }
};

const LargeDisc& Disc() {
  static const LargeDisc disc;
  return disc;
}

BookRecord Book() {
  static std::string texts;
  const std::string genre = Utf8ToAnsi("драма");
  BookRecord book;
  BookTexts bookTexts;
  bookTexts.genre = genre;
  bookTexts.fileName = "BOOK";
  book.setTexts(texts, bookTexts);
  book.disc = 1;
  return book;
}

void OpenArchive(benchmark::State& state, bool fromImage) {
  const LargeDisc& disc = Disc();
  if (disc.image.empty()) {
    state.SkipWithError(("no image: " + disc.error).c_str());
    return;
  }
  DriveTable drives;
  drives.assign('E', fromImage ? disc.image : disc.folder, DriveType::CdRom);
  const BookRecord book = Book();
  const auto archiveSize = static_cast<std::int64_t>(std::filesystem::file_size(disc.archive));
  std::int64_t beyond = 0;
  for (auto _ : state) {
    RecordingMessageBox messages;
    const std::int64_t before = BytesRead();
    std::optional<BookArchiveLocation> location = LocateBookArchive(book, 'E', drives, messages);
    beyond = BytesRead() - before - (fromImage ? archiveSize : 0);
    if (!location || !location->filePath) {
      state.SkipWithError("the archive was not found");
      return;
    }
    benchmark::DoNotOptimize(location);
  }
  state.counters["read_beyond_archive_B"] = static_cast<double>(beyond);
}

void BM_OpenArchiveFromImage(benchmark::State& state) { OpenArchive(state, true); }
void BM_OpenArchiveFromFolder(benchmark::State& state) { OpenArchive(state, false); }

// libarchive's reader, which scans the image from its start to the archive.
void BM_BsdtarArchiveFromImage(benchmark::State& state) {
  const LargeDisc& disc = Disc();
  const std::optional<std::string> bsdtar = FindOnPath("bsdtar");
  if (disc.image.empty() || !bsdtar) {
    state.SkipWithError("bsdtar (libarchive-tools) or the image is absent");
    return;
  }
  std::string program = *bsdtar;
  std::string extract = "-xOf";
  std::string image = disc.image;
  std::string path = "RUSSIAN/DRAMA/BOOK.RAR";
  char* argv[] = {program.data(), extract.data(), image.data(), path.data(), nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("bsdtar cannot start");
      return;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("bsdtar failed");
      return;
    }
  }
}

// The million-record catalogue in an image of its own.
const std::string& CatalogueImage() {
  static TempDir dir;
  static const std::string image = [] {
    const std::string& catalogue = SyntheticCatalogue(1'000'000);
    if (catalogue.empty()) {
      return std::string();
    }
    std::filesystem::create_directories(dir.path() / "disc");
    std::filesystem::copy_file(catalogue, dir.path() / "disc" / "TEXTSR.DBF");
    std::string error;
    const std::string path = dir.file("catalogue.iso");
    return MakeIsoImage(dir.file("disc"), path, {"-iso-level", "1"}, error) ? path : std::string();
  }();
  return image;
}

// The same image in raw sectors, whose catalogue is read through a sealed copy.
const std::string& RawCatalogueImage() {
  static TempDir dir;
  static const std::string image = [] {
    const std::string& cooked = CatalogueImage();
    if (cooked.empty()) {
      return std::string();
    }
    std::ifstream in(cooked, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return dir.write("catalogue.bin", RawSectors(bytes, 1));
  }();
  return image;
}

// Loads the 1M-record catalogue where find() says it lies, afresh each round.
template <typename Find>
void LoadWholeCatalogue(benchmark::State& state, const Find& find) {
  for (auto _ : state) {
    auto table = std::make_unique<BookTable>();
    RecordingMessageBox messages;
    CatalogueLoadListener listener;
    const CatalogueFile file = find();
    if (!table->load(file.path.c_str(), messages, listener, nullptr, file.window) || table->count() != 1'000'000) {
      state.SkipWithError("the catalogue did not load whole");
      return;
    }
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
}

void CatalogueFromImage(benchmark::State& state, const std::string& image) {
  if (image.empty()) {
    state.SkipWithError("no catalogue image");
    return;
  }
  LoadWholeCatalogue(state, [&image] { return CatalogueFileOnDisc(image); });
}

void BM_CatalogueFromImage(benchmark::State& state) { CatalogueFromImage(state, CatalogueImage()); }
void BM_CatalogueFromRawImage(benchmark::State& state) { CatalogueFromImage(state, RawCatalogueImage()); }

void BM_CatalogueFromFolder(benchmark::State& state) {
  const std::string& catalogue = SyntheticCatalogue(1'000'000);
  if (catalogue.empty()) {
    state.SkipWithError("no catalogue");
    return;
  }
  LoadWholeCatalogue(state, [&catalogue] { return CatalogueFile{catalogue}; });
}

BENCHMARK(BM_OpenArchiveFromImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenArchiveFromFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarArchiveFromImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogueFromImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogueFromRawImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatalogueFromFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
