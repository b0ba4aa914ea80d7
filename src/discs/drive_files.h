#pragma once

#include "discs/disc_image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DriveTable;

// A drive letter stands for a folder (a mounted disc or a copy of one) or for a disc image file;
// these functions read a path like "E:\RUSSIAN\X.RAR" (UTF-8) from either alike.

// What a path on a drive stands for: a file in a folder, or an entry of an image.
struct DriveFile {
  std::optional<std::string> folderPath;     // the file in the drive's folder, as DriveTable resolves it
  std::shared_ptr<const DiscImage> image;    // or the image that holds it
  IsoVolume::Index entry = IsoVolume::kRoot;
  std::string error;  // why the drive's image cannot be read, when it cannot
  bool inImage() const { return image != nullptr; }
};

// The image file that a letter stands for: its root is a regular file, not a folder.
std::optional<std::string> DriveImagePath(const DriveTable& drives, char letter);

// Nothing in `folderPath` nor `image` when the path cannot be resolved: no such drive, a
// component that would leave the drive, no such entry in the image, or a damaged image.
DriveFile ResolveDriveFile(const DriveTable& drives, std::string_view drivePath);

// Whether the path names a readable regular file of its drive (a marker file, the catalogue).
bool IsReadableDriveFile(const DriveTable& drives, std::string_view drivePath);
