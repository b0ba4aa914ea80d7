#include "platform/drive_table.h"

#include "platform/folder_entry.h"
#include "platform/settings_store.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool IsCdFileSystem(std::string_view type) { return type == "iso9660" || type == "udf"; }

// /proc/self/mounts writes blanks, tabs, newlines and backslashes as octal escapes.
std::string UnescapeMountField(std::string_view field) {
  std::string result;
  result.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      result.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0')));
      i += 3;
    } else {
      result.push_back(field[i]);
    }
  }
  return result;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsSafeComponent(std::string_view component) {
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string_view::npos && component.find('\0') == std::string_view::npos;
}

}  // namespace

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

DriveTable DriveTable::fromMountsText(const SettingsStore& settings, std::string_view mountsText) {
  DriveTable table;
  std::array<bool, 26> taken{};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string folder = settings.readText(kSettingsSection, std::string(1, letter), "");
    if (!folder.empty()) {
      table.assign(letter, folder, DriveType::CdRom);
      taken[static_cast<std::size_t>(letter - 'A')] = true;
    }
  }
  if (!taken['C' - 'A']) {
    table.assign('C', "/", DriveType::Fixed);
    taken['C' - 'A'] = true;
  }

  std::istringstream lines{std::string(mountsText)};
  std::string line;
  char next = 'D';
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device;
    std::string mountPoint;
    std::string fileSystem;
    if (!(fields >> device >> mountPoint >> fileSystem) || !IsCdFileSystem(fileSystem)) {
      continue;
    }
    while (next <= 'Z' && taken[static_cast<std::size_t>(next - 'A')]) {
      ++next;
    }
    if (next > 'Z') {
      break;
    }
    table.assign(next, UnescapeMountField(mountPoint), DriveType::CdRom);
    taken[static_cast<std::size_t>(next - 'A')] = true;
  }
  return table;
}

DriveTable DriveTable::fromSystem(const SettingsStore& settings, const std::string& mountsFile) {
  std::ifstream file(mountsFile);
  std::ostringstream text;
  text << file.rdbuf();
  return fromMountsText(settings, text.str());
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
    if (path.empty() || path.back() != '/') {
      path.push_back('/');
    }
    const std::string exact = path + std::string(component);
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
