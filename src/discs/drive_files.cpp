/*
 * Turns a drive path into a file of a folder or an entry of a disc image, depending on what the
 * letter's root is. For a folder, DriveTable does the resolving; for an image, the whole path is
 * checked first, then the image is opened through DiscImage's cache and its tree is walked
 * component by component. A result with neither folderPath nor image means failure.
 */
#include "discs/drive_files.h"

#include "platform/drive_table.h"
#include "platform/regular_file.h"

#include <sys/stat.h>

namespace {

bool IsSafeComponent(std::string_view component) {
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string_view::npos && component.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> DriveImagePath(const DriveTable& drives, char letter) {
  std::optional<std::string> root = drives.folder(letter);
  struct stat info {};
  // stat() follows symbolic links, so a link to an image file counts as an image too.
  if (!root || ::stat(root->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return root;
}

DriveFile ResolveDriveFile(const DriveTable& drives, std::string_view drivePath) {
  DriveFile file;
  if (drivePath.size() < 2 || drivePath[1] != ':') {
    return file;
  }
  const std::optional<std::string> imagePath = DriveImagePath(drives, drivePath[0]);
  if (!imagePath) {
    file.folderPath = drives.resolve(drivePath);
    return file;
  }
  std::string_view rest = drivePath.substr(2);
  // Each round drops one separator and checks the component after it, so "E:\A\\B" fails on the
  // empty component between the two separators before the image is opened.
  for (std::string_view check = rest; !check.empty();) {
    if (check.front() == '\\') {
      check.remove_prefix(1);
      if (check.empty() && rest.size() > 1) {
        return file;  // a trailing separator names no file
      }
    }
    const std::size_t slash = check.find('\\');
    if (!IsSafeComponent(check.substr(0, slash))) {
      return file;
    }
    check = slash == std::string_view::npos ? std::string_view() : check.substr(slash);
  }
  std::shared_ptr<const DiscImage> image = DiscImage::open(*imagePath, file.error);
  if (!image) {
    return file;
  }
  // Only the drive's separator divides the path; a '/' inside a name finds nothing.
  IsoVolume::Index current = IsoVolume::kRoot;
  while (!rest.empty()) {
    if (rest.front() == '\\') {
      rest.remove_prefix(1);
      continue;
    }
    const std::size_t slash = rest.find('\\');
    const std::optional<IsoVolume::Index> next = image->volume().child(current, rest.substr(0, slash));
    if (!next) {
      return file;
    }
    current = *next;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  // Set only after the whole walk. On failure entry stays kRoot, so a caller must ask inImage()
  // before using it.
  file.image = std::move(image);
  file.entry = current;
  return file;
}

bool IsReadableDriveFile(const DriveTable& drives, std::string_view drivePath) {
  const DriveFile file = ResolveDriveFile(drives, drivePath);
  if (file.inImage()) {
    const IsoVolume::Entry& entry = file.image->volume().entry(file.entry);
    return !entry.directory && !entry.beyondImage;
  }
  return file.folderPath && IsReadableRegularFile(file.folderPath->c_str());
}
