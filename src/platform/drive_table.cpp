/*
 * Maps 26 drive letters to folders of the host and turns DOS paths into host paths through that
 * map. A table starts empty; fromVolumes fills it, fed by fromSystem with the mounts that Qt
 * reports. Lookups go through indexOf, which turns a letter into a slot. resolve then walks the
 * path one component at a time, checking the disk as it goes, while describe consults the table
 * alone.
 */
#include "platform/drive_table.h"

#include "platform/folder_entry.h"
#include "platform/settings_store.h"

#include <QFile>
#include <QStorageInfo>

#include <sys/stat.h>

#include <vector>

namespace {

bool IsCdFileSystem(std::string_view type) { return type == "iso9660" || type == "udf"; }

// lstat does not follow links, so a dangling symbolic link counts as present and keeps its exact
// name.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// An empty component comes from a doubled backslash: "E:\A\\B" is refused, while the single
// trailing one in "E:\A\" leaves nothing to check.
bool IsSafeComponent(std::string_view component) {
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string_view::npos && component.find('\0') == std::string_view::npos;
}

}  // namespace

// Gives 0 to 25, so 'e' and 'E' both give 4, or -1 for anything else; callers must test for -1
// before the cast to size_t.
int DriveTable::indexOf(char letter) {
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return (upper >= 'A' && upper <= 'Z') ? upper - 'A' : -1;
}

void DriveTable::assign(char letter, std::string folder, DriveType type) {
  const int index = indexOf(letter);
  if (index >= 0) {
    m_drives[static_cast<std::size_t>(index)] = Drive{std::move(folder), type};
  }
}

std::optional<std::string> DriveTable::folder(char letter) const {
  const int index = indexOf(letter);
  // An empty folder marks a letter as unassigned.
  if (index < 0 || m_drives[static_cast<std::size_t>(index)].folder.empty()) {
    return std::nullopt;
  }
  return m_drives[static_cast<std::size_t>(index)].folder;
}

DriveType DriveTable::type(char letter) const {
  const int index = indexOf(letter);
  return index < 0 ? DriveType::NoRootDir : m_drives[static_cast<std::size_t>(index)].type;
}

DriveType DriveTable::typeOfRoot(std::string_view rootPath) const {
  if (rootPath.size() < 2 || rootPath[1] != ':') {
    return DriveType::NoRootDir;
  }
  return type(rootPath[0]);
}

DriveTable DriveTable::fromVolumes(const SettingsStore& settings, std::span<const MountedVolume> volumes) {
  DriveTable table;
  std::array<bool, 26> taken{};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string folder = settings.readText(kSettingsSection, std::string(1, letter), "");
    if (!folder.empty()) {
      table.assign(letter, folder, DriveType::CdRom);
      taken[static_cast<std::size_t>(letter - 'A')] = true;
    }
  }
  // A folder set for C: in the settings wins over "/" and keeps the CdRom type given above.
  if (!taken['C' - 'A']) {
    table.assign('C', "/", DriveType::Fixed);
    taken['C' - 'A'] = true;
  }

  char next = 'D';
  for (const MountedVolume& volume : volumes) {
    if (!IsCdFileSystem(volume.fileSystem)) {
      continue;
    }
    // The search only moves forward: with D: set in the settings, two discs get E: and F:.
    while (next <= 'Z' && taken[static_cast<std::size_t>(next - 'A')]) {
      ++next;
    }
    if (next > 'Z') {
      break;
    }
    table.assign(next, volume.folder, DriveType::CdRom);
    taken[static_cast<std::size_t>(next - 'A')] = true;
  }
  return table;
}

DriveTable DriveTable::fromSystem(const SettingsStore& settings) {
  std::vector<MountedVolume> volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    // The folder's name as the file system holds it, whatever its encoding.
    volumes.push_back({QFile::encodeName(volume.rootPath()).toStdString(), volume.fileSystemType().toStdString()});
  }
  return fromVolumes(settings, volumes);
}

std::optional<std::string> DriveTable::resolve(std::string_view drivePath) const {
  if (drivePath.size() < 2 || drivePath[1] != ':') {
    return std::nullopt;
  }
  std::optional<std::string> root = folder(drivePath[0]);
  if (!root) {
    return std::nullopt;
  }
  std::string path = *root;
  std::string_view rest = drivePath.substr(2);
  // The backslash after the colon is optional, so "E:X" and "E:\X" give the same file.
  if (!rest.empty() && rest.front() == '\\') {
    rest.remove_prefix(1);
  }
  bool missing = false;  // once a folder is missing, the rest is appended as written
  while (!rest.empty()) {
    const std::size_t slash = rest.find('\\');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (!IsSafeComponent(component)) {
      return std::nullopt;
    }
    // A root of "/" already ends in a slash, so "C:\etc" gives "/etc" and not "//etc".
    if (path.empty() || path.back() != '/') {
      path.push_back('/');
    }
    const std::string exact = path + std::string(component);
    // If /media/cd holds only DOCS, "E:\Docs\new\a" becomes /media/cd/DOCS/new/a, so a result need
    // not exist.
    if (!missing && !Exists(exact)) {
      if (std::optional<std::string> match = FindEntryIgnoringCase(path, component)) {
        path += *match;
        continue;
      }
      missing = true;
    }
    path = exact;
  }
  return path;
}

std::string DriveTable::describe(std::string_view drivePath) const {
  std::string text(drivePath);
  const std::optional<std::string> root = drivePath.empty() ? std::nullopt : folder(drivePath[0]);
  text += " (";
  text += root ? *root : std::string("no folder");
  text += ")";
  return text;
}
