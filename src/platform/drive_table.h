#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class SettingsStore;

// Drive types as Windows numbers them.
enum class DriveType : int {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

// One mounted file system as the system lists it.
struct MountedVolume {
  std::string folder;      // where it is mounted
  std::string fileSystem;  // "iso9660", "ext4", ...
};

// Drive letters A to Z and the folders they stand for. Letters mapped in the settings section
// "Drives" come first; otherwise C: is "/" and the mounted CD/DVD file systems take the free
// letters from D: in mount order.
class DriveTable {
 public:
  static constexpr std::string_view kSettingsSection = "Drives";

  DriveTable() = default;

  // From the file systems mounted now, in mount order.
  static DriveTable fromSystem(const SettingsStore& settings);
  // The same from a given list of mounted file systems.
  static DriveTable fromVolumes(const SettingsStore& settings, std::span<const MountedVolume> volumes);

  void assign(char letter, std::string folder, DriveType type);

  // The folder of a drive letter (either case), or nothing.
  std::optional<std::string> folder(char letter) const;
  DriveType type(char letter) const;
  // The type of the drive whose root is given as "X:\" (as GetDriveType takes it).
  DriveType typeOfRoot(std::string_view rootPath) const;

  // The file that a path like "E:\RUSSIAN\History\X.RAR" stands for: the drive's folder followed by
  // the components, each matched without regard to ASCII case when the exact name is absent.
  // Nothing when the drive has no folder, or when a component is empty, "." or "..", or holds a
  // '/' or a NUL, so that no path can leave the drive's folder.
  std::optional<std::string> resolve(std::string_view drivePath) const;

  // "E:\RUSSIAN\X.RAR (/media/cdrom0)": the drive form followed by the folder it was looked for in.
  std::string describe(std::string_view drivePath) const;

 private:
  struct Drive {
    std::string folder;
    DriveType type = DriveType::NoRootDir;
  };
  static int indexOf(char letter);

  std::array<Drive, 26> m_drives{};
};
