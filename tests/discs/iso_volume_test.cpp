/*
 * Reads ISO volumes back and compares names and bytes with the files they were made from. OpenFile
 * joins the two layers: SectorSource deals with the form in which the sectors are stored, and
 * IsoVolume finds and reads entries on top of it. The parameterized test crosses each naming
 * scheme with each sector form, while the IsoNames tests pin down how a path is matched to an
 * entry. Tests that need an image are skipped when none can be made.
 */
#include "discs/disc_fixture.h"
#include "discs/disc_image.h"
#include "discs/iso_volume.h"
#include "discs/sector_source.h"
#include "support/disc_image_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

namespace {

// The # in LIBRARY.#01 is outside the strict level 1 character set, so the relaxed option is
// needed for the name to survive.
const std::vector<std::string> kLevelOne = {"-iso-level", "1", "-relaxed-filenames"};

// Gives null with error set when the file cannot be opened or either layer refuses it. The path
// needs a slash: without one rfind finds nothing and the whole path would be taken for the folder.
std::unique_ptr<IsoVolume> OpenFile(const std::string& path, std::string& error,
                                    const IsoVolume::Limits& limits = {}) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path;
    return nullptr;
  }
  const std::string folder = path.substr(0, path.rfind('/'));
  // The descriptor is handed over here and not closed by this function; the folder goes along
  // because a cue sheet names a second file that lies beside it.
  std::unique_ptr<SectorSource> sectors = SectorSource::open(fd, path, folder, error);
  return sectors ? IsoVolume::open(std::move(sectors), error, limits) : nullptr;
}

std::string ReadEntry(const IsoVolume& volume, IsoVolume::Index index) {
  std::string bytes;
  std::string error;
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. A failed read is recorded and the test goes on with whatever bytes there are.
  EXPECT_TRUE(volume.readAll(index, bytes, 1u << 30, error)) << error;
  return bytes;
}

// Each form that a disc's sectors come in, written beside the cooked image; the path to open.
struct Form {
  const char* name;
  // The second argument is the content of the cooked image, not its path.
  std::function<std::string(const TempDir&, const std::string&)> write;
};

std::string CueFor(const TempDir& dir, const std::string& bin, const std::string& mode) {
  // The sheet names its file in another case and with a folder, as sheets made elsewhere do.
  return dir.write("image.cue", "REM made by a test\r\nFILE \"C:\\CDS\\" + bin + "\" BINARY\r\n"
                                "  TRACK 01 " + mode + "\r\n    INDEX 01 00:00:00\r\n");
}

const std::vector<Form>& Forms() {
  // Built once and shared by the parameter sets; the lambdas capture nothing, so no state passes
  // from one test to another.
  static const std::vector<Form> forms = {
      {"cooked", [](const TempDir& dir, const std::string& iso) { return dir.write("image.iso", iso); }},
      {"raw mode 1", [](const TempDir& dir, const std::string& iso) { return dir.write("image.bin", RawSectors(iso, 1)); }},
      {"raw mode 2 form 1",
       [](const TempDir& dir, const std::string& iso) { return dir.write("image.bin", RawSectors(iso, 2)); }},
      {"raw with subchannel",
       [](const TempDir& dir, const std::string& iso) { return dir.write("image.mdf", RawSectors(iso, 1, true)); }},
      {"nero disc-at-once",
       [](const TempDir& dir, const std::string& iso) {
         return dir.write("image.nrg", NeroImage(iso, NeroForm::DiscAtOnce64, 2048));
       }},
      {"old nero disc-at-once raw",
       [](const TempDir& dir, const std::string& iso) {
         // The last argument is the size of a stored sector and has to fit the bytes passed: 2352
         // for raw sectors, 2048 for the cooked image.
         return dir.write("image.nrg", NeroImage(RawSectors(iso, 1), NeroForm::DiscAtOnce32, 2352));
       }},
      {"nero track-at-once",
       [](const TempDir& dir, const std::string& iso) {
         return dir.write("image.nrg", NeroImage(iso, NeroForm::TrackAtOnce64, 2048));
       }},
      {"old nero track-at-once raw",
       [](const TempDir& dir, const std::string& iso) {
         return dir.write("image.nrg", NeroImage(RawSectors(iso, 2), NeroForm::TrackAtOnce32, 2352));
       }},
      {"cue raw",
       [](const TempDir& dir, const std::string& iso) {
         // Written in capitals while the sheet says C:\CDS\image.bin, so the volume opens only if
         // the folder is dropped and the case ignored.
         dir.write("IMAGE.BIN", RawSectors(iso, 1));
         return CueFor(dir, "image.bin", "MODE1/2352");
       }},
      {"cue cooked",
       [](const TempDir& dir, const std::string& iso) {
         dir.write("image.iso", iso);
         return CueFor(dir, "image.iso", "MODE1/2048");
       }},
  };
  return forms;
}

// The path of a file of the fixture as the program asks for it.
std::string DrivePath(const std::string& path) {
  std::string drive = path;
  // RUSSIAN/PROSE/BOOK2.RAR becomes RUSSIAN\PROSE\BOOK2.RAR; there is no drive letter, as
  // IsoVolume::find starts at the root of the volume.
  std::replace(drive.begin(), drive.end(), '/', '\\');
  return drive;
}

// One way of making the image and the kind of names the reader is expected to choose for it. Set
// longNames only where the options keep such names, because each file of the fixture is looked up
// by its full name.
struct Naming {
  const char* name;
  std::vector<std::string> options;
  bool longNames;
  IsoVolume::Names names;
};

class ImageForms : public ::testing::TestWithParam<Naming> {};

TEST_P(ImageForms, EveryFileOfEveryFormEqualsTheFolders) {
  const Naming& naming = GetParam();
  DiscFixture disc(naming.longNames);
  std::string error;
  const std::string isoPath = disc.image("disc.iso", naming.options, error);
  if (isoPath.empty()) {
    GTEST_SKIP() << "no ISO image can be made: " << error;
  }
  const std::string iso = ReadWholeFile(isoPath);
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.name);
    // A fresh folder for each form, as several of them write the same image.bin or image.nrg. It
    // is declared before the volume, so the volume is destroyed first and the folder after it.
    TempDir formDir;
    const std::string path = form.write(formDir, iso);
    std::unique_ptr<IsoVolume> volume = OpenFile(path, error);
    ASSERT_TRUE(volume) << error;
    EXPECT_EQ(volume->names(), naming.names);
    EXPECT_EQ(volume->label(), "PAGORIN_TEST");
    // The map includes EMPTY.RAR, so an entry of zero length has to be found and read as well.
    for (const auto& [name, bytes] : disc.files) {
      const std::optional<IsoVolume::Index> index = volume->find(DrivePath(name));
      ASSERT_TRUE(index) << name;
      EXPECT_EQ(ReadEntry(*volume, *index), bytes) << name;
    }
  }
}

// With both extensions on the disc the Rock Ridge names are expected to win over Joliet. The names
// given here become parts of test names, so they must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    Discs, ImageForms,
    ::testing::Values(Naming{"LevelOne", kLevelOne, false, IsoVolume::Names::Plain},
                      Naming{"Joliet", {"-iso-level", "1", "-J"}, true, IsoVolume::Names::Joliet},
                      Naming{"RockRidge", {"-R"}, true, IsoVolume::Names::RockRidge},
                      Naming{"JolietAndRockRidge", {"-J", "-R"}, true, IsoVolume::Names::RockRidge}),
    [](const ::testing::TestParamInfo<Naming>& param) { return std::string(param.param.name); });

TEST(IsoNames, MatchInAnyCaseWithOrWithoutVersionAndDot) {
  DiscFixture disc;
  std::string error;
  const std::string isoPath = disc.image("disc.iso", kLevelOne, error);
  if (isoPath.empty()) {
    GTEST_SKIP() << "no ISO image can be made: " << error;
  }
  std::unique_ptr<IsoVolume> volume = OpenFile(isoPath, error);
  ASSERT_TRUE(volume) << error;
  struct Case {
    const char* path;
    const char* found;  // the name of the entry found, or nullptr
  };
  // A lone final dot or a version may be added to a name, but an extension may not be left out or
  // cut short: README. finds README, while BOOK1 does not find BOOK1.RAR. The numbered archives
  // run from B0000 to B0299, so B0300 is the first one missing. A path that goes on below a file
  // finds nothing.
  const Case cases[] = {
      {"RUSSIAN\\HISTORY\\BOOK1.RAR", "BOOK1.RAR"},
      {"russian\\History\\book1.rar", "BOOK1.RAR"},
      {"\\RUSSIAN\\HISTORY\\BOOK1.RAR;1", "BOOK1.RAR"},
      {"RUSSIAN/HISTORY/B0299.RAR", "B0299.RAR"},
      {"library.#01", "LIBRARY.#01"},
      {"readme", "README"},
      {"README.", "README"},
      {"README;1", "README"},
      {"RUSSIAN\\", "RUSSIAN"},
      {"RUSSIAN\\HISTORY\\BOOK1", nullptr},
      {"RUSSIAN\\HISTORY\\BOOK1.RA", nullptr},
      {"RUSSIAN\\HISTORY\\BOOK1.RAR\\X", nullptr},
      {"HISTORY\\BOOK1.RAR", nullptr},
      {"RUSSIAN\\HISTORY\\B0300.RAR", nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    const std::optional<IsoVolume::Index> index = volume->find(test.path);
    if (test.found == nullptr) {
      EXPECT_FALSE(index);
    } else {
      ASSERT_TRUE(index);
      EXPECT_EQ(volume->entry(*index).name, test.found);
    }
  }
  // An empty path is the root folder itself, not a failed search.
  EXPECT_EQ(volume->find(""), IsoVolume::kRoot);
}

TEST(IsoNames, TheExactNameWinsOverOneInAnotherCase) {
  TempDir dir;
  dir.write("disc/a.txt", "small");
  dir.write("disc/A.TXT", "capital");
  std::string error;
  const std::string image = dir.file("case.iso");
  // Rock Ridge keeps the case of names, without which the two files could not be told apart in the
  // image.
  if (!MakeIsoImage(dir.file("disc"), image, {"-R"}, error)) {
    GTEST_SKIP() << "no ISO image can be made: " << error;
  }
  std::unique_ptr<IsoVolume> volume = OpenFile(image, error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(ReadEntry(*volume, *volume->find("a.txt")), "small");
  EXPECT_EQ(ReadEntry(*volume, *volume->find("A.TXT")), "capital");
  // Neither name matches exactly, so the order decides: A is 65 and a is 97, which puts A.TXT
  // first.
  EXPECT_EQ(ReadEntry(*volume, *volume->find("a.TXT")), "capital");  // the first in byte order
}

TEST(IsoNames, JolietAndRockRidgeKeepLongAndCyrillicNames) {
  // Each option runs alone, so that each extension has to carry the names without help from the
  // other.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-J"}, std::vector<std::string>{"-R"}}) {
    DiscFixture disc(true);
    std::string error;
    const std::string isoPath = disc.image("disc.iso", options, error);
    if (isoPath.empty()) {
      GTEST_SKIP() << "no ISO image can be made: " << error;
    }
    std::unique_ptr<IsoVolume> volume = OpenFile(isoPath, error);
    ASSERT_TRUE(volume) << error;
    const std::optional<IsoVolume::Index> cyrillic = volume->find("RUSSIAN\\PROSE\\Книга.rar");
    ASSERT_TRUE(cyrillic);
    // Joliet stores names in 16-bit units, yet the entry has to give the same UTF-8 text as Rock
    // Ridge does.
    EXPECT_EQ(volume->entry(*cyrillic).name, "Книга.rar");
    // Only the Latin name is asked for in another case; the Cyrillic one above is spelled exactly
    // as it was written.
    ASSERT_TRUE(volume->find("russian\\prose\\LONG BOOK NAME.RAR"));
  }
}

}  // namespace
