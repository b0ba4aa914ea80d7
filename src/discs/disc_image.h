#pragma once

#include "discs/iso_volume.h"
#include "platform/sealed_copy.h"

#include <memory>
#include <string>

// A disc image file with its tree read. Images are opened once per session and shared: the
// next opening of the same unchanged file (same inode, size and time) gives the same image.
class DiscImage {
 public:
  // Nothing, with the reason, when the file cannot be opened or holds no readable volume. A
  // failure is remembered like a success, so that a damaged image is not read again and again.
  static std::shared_ptr<const DiscImage> open(const std::string& path, std::string& error);

  const std::string& path() const { return m_path; }
  const IsoVolume& volume() const { return *m_volume; }

  DiscImage(std::string path, std::unique_ptr<IsoVolume> volume)
      : m_path(std::move(path)), m_volume(std::move(volume)) {}

 private:
  std::string m_path;
  std::unique_ptr<IsoVolume> m_volume;
};

// Opens a disc image from its descriptor (taken over) without the cache; the name's ending tells
// a cue sheet, whose file is looked for in `folder`.
std::unique_ptr<IsoVolume> OpenIsoVolume(int fd, const std::string& name, const std::string& folder,
                                         std::string& error);

// The bytes of a file in an image, for a sealed copy; it holds the volume while it is read.
std::shared_ptr<CopySource> ImageFileSource(std::shared_ptr<const IsoVolume> volume, IsoVolume::Index file);
// The same from an image of the cache.
std::shared_ptr<CopySource> ImageFileSource(const std::shared_ptr<const DiscImage>& image, IsoVolume::Index file);
