#pragma once

#include "discs/iso_volume.h"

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

// A sealed in-memory copy of bytes of a file in an image: the only thing that a reader of the
// file (the archive worker) gets to see. Nothing, with the reason, on failure.
class SealedCopy {
 public:
  static std::unique_ptr<SealedCopy> ofFile(const IsoVolume& volume, IsoVolume::Index file, std::string& error);
  SealedCopy(const SealedCopy&) = delete;
  SealedCopy& operator=(const SealedCopy&) = delete;
  ~SealedCopy();

  int fd() const { return m_fd; }
  // A path that opens the copy, read-only, in this process.
  std::string path() const;

 private:
  explicit SealedCopy(int fd) : m_fd(fd) {}
  int m_fd;
};
