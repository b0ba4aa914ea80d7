// The user's own files around the settings file: copies beside it stay, a link to it stays a
// link, and a file made read-only is not written.
#include "platform/file_replacement.h"
#include "platform/settings_file_store.h"
#include "support/child_process.h"
#include "support/recorders.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets the time of the last change back by two hours: a file as old as one a killed write left.
void MakeOld(const std::string& path) {
  const timespec old{::time(nullptr) - 2 * 3600, 0};
  const timespec times[2] = {old, old};
  // AT_SYMLINK_NOFOLLOW changes the time of a link itself; without it the file behind the link
  // would be made old and the link would stay new.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(SettingsUserFiles, OnlyOldNewFilesOfKilledWritesGoAtStart) {
  TempDir folder;
  const std::string path = folder.write("Pagorin.conf", "[CD]\nCDdrive=69\n");
  // The user's copies, and the names that earlier versions gave their new files, which look
  // just like them.
  const std::vector<std::string> users = {"Pagorin.conf.bak001", "Pagorin.conf.Backup", "Pagorin.conf.Copy01",
                                          "Pagorin.conf.OLD123", "Pagorin.conf.v2copy", "Pagorin.conf.aB3xYz",
                                          "Pagorin.conf.backup", "Pagorin.conf.123456"};
  for (const std::string& name : users) {
    MakeOld(folder.write(name, "a copy the user made"));
  }
  // Not quite the name of ours.
  MakeOld(folder.write("Pagorin.conf.pagorin-new-aB3xYz7", ""));
  // The names that do go end in six letters or digits. The name above has seven, this one has a
  // dot among its six, and the next starts with another file's name.
  MakeOld(folder.write("Pagorin.conf.pagorin-new-aB3x.z", ""));
  MakeOld(folder.write("Other.conf.pagorin-new-aB3xYz", ""));
  // Ours by name, but not a file a killed write left.
  folder.write("Pagorin.conf.pagorin-new-Young1", "being written just now");
  const std::string user = folder.write("mine.conf", "the user's");
  // The link, the folder and the file with two names are made old as well, so their age cannot be
  // what saves them.
  fs::create_symlink(user, folder.file("Pagorin.conf.pagorin-new-Link01"));
  MakeOld(folder.file("Pagorin.conf.pagorin-new-Link01"));
  fs::create_directory(folder.file("Pagorin.conf.pagorin-new-Folder"));
  MakeOld(folder.file("Pagorin.conf.pagorin-new-Folder"));
  const std::string linked = folder.write("Pagorin.conf.pagorin-new-Hard01", "");
  // The second name gives the file a link count of 2, which sets it apart from an ordinary
  // leftover.
  fs::create_hard_link(linked, folder.file("second-name"));
  MakeOld(linked);
  const std::string held = folder.write("Pagorin.conf.pagorin-new-Held01", "");
  MakeOld(held);
  // Held01 is old and empty like a leftover, and only the lock that flock keeps on it while cat
  // runs tells it apart. Reading "held" makes sure that the lock is there before the store looks.
  ChildProcess writer({"flock", held, "sh", "-c", "echo held; exec cat"});
  ASSERT_EQ(writer.readLine(), "held");
  // Giving a file to another owner takes root's rights, so this case is left out for other users.
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    const std::string foreign = folder.write("Pagorin.conf.pagorin-new-Other1", "");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    MakeOld(foreign);
  }
  // What a killed write left: old, and nobody's writing it.
  MakeOld(folder.write("Pagorin.conf.pagorin-new-Q1w2E3", "[CD]\nCDdr"));
  MakeOld(folder.write("Pagorin.conf.pagorin-new-000000", ""));

  // Taken after the setup and before the store is made, so a difference between the listings comes
  // from the store.
  const std::string before = FolderListing(folder.path().string());
  const SettingsFileStore store(path);
  EXPECT_EQ(store.readInt("CD", "CDdrive", 65), 'E');
  std::string expected = before;
  // The space in front is erased with the name, so the rest reads as if the entry had never been
  // there. This relies on neither name being first in the listing.
  for (const char* gone : {" Pagorin.conf.pagorin-new-000000", " Pagorin.conf.pagorin-new-Q1w2E3"}) {
    const std::size_t at = expected.find(gone);
    ASSERT_NE(at, std::string::npos);
    expected.erase(at, std::string(gone).size());
  }
  EXPECT_EQ(FolderListing(folder.path().string()), expected);
  EXPECT_EQ(FileBytes(user), "the user's");
  if (asRoot) {
    // The comparison above would also pass if the file were missing from both listings; this shows
    // that it was there.
    EXPECT_NE(expected.find("Pagorin.conf.pagorin-new-Other1"), std::string::npos);
  }

  // Once its writer has gone, the held one is a leftover too.
  writer.finish();
  // Leftovers are removed when a store is made, so it takes another store to find this one. Its
  // time is still two hours back, and only the lock has changed.
  const SettingsFileStore next(path);
  EXPECT_FALSE(fs::exists(held));
}

TEST(SettingsUserFiles, TheNewFileOfAWriteHasTheNameThatMarksItAsOurs) {
  // A write that stops before the rename shows the name it writes to.
  class StopBeforeRename final : public FileSystemCalls {
   public:
    std::string made;
    // The base call puts the real name into the template, so the copy is taken after it.
    int createTemporary(std::string& pathTemplate) override {
      const int fd = FileSystemCalls::createTemporary(pathTemplate);
      made = pathTemplate;
      return fd;
    }
    int rename(const char*, const char*) override {
      // Looked up at this moment, because the new file may be gone once the write has failed.
      seen = fs::exists(made);
      errno = EIO;
      return -1;
    }
    bool seen = false;
  };
  TempDir folder;
  const std::string path = folder.file("Pagorin.conf");
  // Declared before the store so that it outlives it: the store calls into this very object, and
  // the test reads the results from it.
  StopBeforeRename calls;
  SettingsFileStore store(path, calls);
  EXPECT_FALSE(store.writeInt("CD", "CDdrive", 'F'));
  EXPECT_TRUE(calls.seen);
  EXPECT_TRUE(IsReplacementFileName(fs::path(calls.made).filename().string(), "Pagorin.conf")) << calls.made;
}

// Where the link leads, relative to the settings folder or as a whole path.
struct LinkCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // makes config/Pagorin.conf lead to elsewhere/sub/real.conf
  // When false, the link leads to a file that does not exist, and the first write has to create it
  // there without replacing the link.
  bool targetExists;
};

TEST(SettingsUserFiles, ALinkedSettingsFileIsWrittenWhereTheLinkLeads) {
  const std::vector<LinkCase> cases = {
      {"a whole path", [](const TempDir& root) { fs::create_symlink(root.file("elsewhere/sub/real.conf"), root.file("config/Pagorin.conf")); }, true},
      {"a relative path", [](const TempDir& root) { fs::create_symlink("../elsewhere/sub/real.conf", root.file("config/Pagorin.conf")); }, true},
      {"a chain of links",
       [](const TempDir& root) {
         // Leads from config/Pagorin.conf to config/middle.conf, elsewhere/last.conf and then
         // elsewhere/sub/real.conf. A relative target counts from the folder of its own link:
         // sub/real.conf looked up from config would lead nowhere.
         fs::create_symlink("middle.conf", root.file("config/Pagorin.conf"));
         fs::create_symlink(root.file("elsewhere/last.conf"), root.file("config/middle.conf"));
         fs::create_symlink("sub/real.conf", root.file("elsewhere/last.conf"));
       },
       true},
      {"a link to a file not made yet", [](const TempDir& root) { fs::create_symlink("../elsewhere/sub/real.conf", root.file("config/Pagorin.conf")); }, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    fs::create_directories(root.file("config"));
    fs::create_directories(root.file("elsewhere/sub"));
    const std::string real = root.file("elsewhere/sub/real.conf");
    if (c.targetExists) {
      // The extra section and the mode 0640 set next must both be found again after the writes,
      // though the store changes only CDdrive.
      root.write("elsewhere/sub/real.conf", "[CD]\nCDdrive=69\n\n[Elsewhere]\nkept=1\n");
      ::chmod(real.c_str(), 0640);
    }
    c.make(root);
    const std::string path = root.file("config/Pagorin.conf");
    const std::string linkText = fs::read_symlink(path).string();
    const std::string configListing = FolderListing(root.file("config"));
    const std::string elsewhereListing = FolderListing(root.file("elsewhere"));

    // The first round meets the link as it was made, the second as a write has left it. Both
    // values differ from the 69, 'E', in the file, so a write that did nothing would show.
    for (const int drive : {'F', 'G'}) {
      SettingsFileStore store(path);
      ASSERT_TRUE(store.writeInt("CD", "CDdrive", drive));
      EXPECT_TRUE(fs::is_symlink(path));
      EXPECT_EQ(fs::read_symlink(path).string(), linkText);
      // Reads by the real path with a separate store, which shows that the value arrived at the
      // target and not just in the first store's memory.
      EXPECT_EQ(SettingsFileStore(real).readInt("CD", "CDdrive", 0), drive);
      EXPECT_EQ(FolderListing(root.file("config")), configListing);
      EXPECT_EQ(FolderListing(root.file("elsewhere")), elsewhereListing);
      // A temporary file left beside the target would show up here.
      EXPECT_EQ(FolderListing(root.file("elsewhere/sub")), "real.conf");
    }
    if (c.targetExists) {
      EXPECT_NE(FileBytes(real).find("[Elsewhere]\nkept=1\n"), std::string::npos);
      EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
    }
  }
}

TEST(SettingsUserFiles, AFileMadeReadOnlyIsNotWrittenAndTheUserIsToldOnce) {
  struct Case {
    const char* name;
    mode_t mode;
    bool throughLink;
  };
  // Replacing a file by rename needs rights on its folder, not on the file, so these modes would
  // not stop it by themselves. 0464 has a write bit, but the group's and not the owner's, so
  // looking for just any write bit would let that case through.
  const Case cases[] = {
      {"nobody may write", 0444, false},
      {"only read and run", 0544, false},
      {"the owner may not write, the group may", 0464, false},
      {"behind a link", 0444, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string real = folder.write("real.conf", "[CD]\nCDdrive=69\n");
    const std::string path = c.throughLink ? folder.file("Pagorin.conf") : real;
    if (c.throughLink) {
      fs::create_symlink("real.conf", path);
    }
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    // A file put in place by rename has another inode number, so comparing the numbers reveals a
    // replacement even if bytes and mode are the same.
    struct stat before {};
    ::stat(real.c_str(), &before);
    const std::string listing = FolderListing(folder.path().string());

    RecordingMessageBox messages;
    SettingsFileStore store(path);
    store.setFailureMessages(&messages);
    EXPECT_FALSE(store.writeInt("CD", "CDdrive", 'F'));
    // Fails for the same reason as the write before it, and must not bring up a second box.
    EXPECT_FALSE(store.writeInt("Font", "ViewFontColor", 5));
    EXPECT_EQ(FileBytes(real), "[CD]\nCDdrive=69\n");
    struct stat after {};
    ::stat(real.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(FolderListing(folder.path().string()), listing);
    ASSERT_EQ(messages.boxes().size(), 1u);
    // The message names the path the store was given, so behind a link it shows Pagorin.conf and
    // not real.conf.
    EXPECT_EQ(messages.boxes()[0].text, "Cannot write the settings file " + path + ": the file is read-only");
    EXPECT_EQ(store.readInt("CD", "CDdrive", 0), 'F') << "in use all the same";

    // Writable again: what was kept goes out with the next change.
    ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
    // Writes neither of the refused values again, yet both must reach the file with it: CDdrive as
    // 'F' and ViewFontColor as 5.
    EXPECT_TRUE(store.writeInt("CD", "CDdir", 1));
    // A new store knows only what is in the file, so values kept in the first one's memory cannot
    // pass for written ones.
    const SettingsFileStore reread(path);
    EXPECT_EQ(reread.readInt("CD", "CDdrive", 0), 'F');
    EXPECT_EQ(reread.readInt("Font", "ViewFontColor", 0), 5);
    // Still the one box from the first failure: the write that succeeds adds none.
    EXPECT_EQ(messages.boxes().size(), 1u);
  }
}

}  // namespace
