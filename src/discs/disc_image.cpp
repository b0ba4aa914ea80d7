/*
 * Opens disc images by path and remembers each outcome, success or failure, in one process-wide
 * list guarded by a mutex. DiscImage::open() takes the file's identity from the open descriptor
 * and looks for a match; without one it hands the descriptor to OpenIsoVolume() and stores the
 * result. ImageFileSource() wraps one entry of a volume as a copy source that shares ownership, so
 * an image pushed out of the list lives on while a copy still needs it.
 */
#include "discs/disc_image.h"

#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Images a session keeps open: the two discs, with room for the reader's changes of mind.
constexpr std::size_t kCachedImages = 8;

// Both path and identity must match for a hit: a replaced file shows another inode, a rewritten
// one normally another size or time.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const Identity&) const = default;
};

// One remembered outcome: an image with an empty error, or no image and the reason.
struct Cached {
  std::string path;
  Identity identity;
  std::shared_ptr<const DiscImage> image;
  std::string error;
};

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<Cached>& Cache() {
  static std::vector<Cached> cache;
  return cache;
}

Identity IdentityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size,
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/a/b.cue" gives "/a", "/b.cue" gives "/" and a bare "b.cue" gives ".".
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<IsoVolume> OpenIsoVolume(int fd, const std::string& name, const std::string& folder,
                                         std::string& error) {
  std::unique_ptr<SectorSource> sectors = SectorSource::open(fd, name, folder, error);
  if (!sectors) {
    return nullptr;
  }
  return IsoVolume::open(std::move(sectors), error);
}

std::shared_ptr<const DiscImage> DiscImage::open(const std::string& path, std::string& error) {
  const RegularFileOpen file = OpenRegularFileForReading(path.c_str());
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
    if (file.fd >= 0) {
      ::close(file.fd);
    }
    error = std::strerror(file.error != 0 ? file.error : errno);
    return nullptr;
  }
  const Identity identity = IdentityOf(info);
  {
    const std::lock_guard lock(CacheMutex());
    for (const Cached& cached : Cache()) {
      if (cached.path == path && cached.identity == identity) {
        ::close(file.fd);
        error = cached.error;
        return cached.image;
      }
    }
  }
  // Read outside the lock: another image may be asked for meanwhile.
  std::shared_ptr<const DiscImage> image;
  // The descriptor is given away here, so nothing below closes it.
  std::unique_ptr<IsoVolume> volume = OpenIsoVolume(file.fd, path, FolderOf(path), error);
  if (volume) {
    image = std::make_shared<const DiscImage>(path, std::move(volume));
    error.clear();
  }
  const std::lock_guard lock(CacheMutex());
  std::vector<Cached>& cache = Cache();
  // The path's earlier entry goes first, so a path has at most one entry, even when two threads
  // read it at once, and renewing it pushes out no other image.
  std::erase_if(cache, [&path](const Cached& cached) { return cached.path == path; });
  // The front is the entry stored longest ago, since a hit does not move an entry back.
  if (cache.size() >= kCachedImages) {
    cache.erase(cache.begin());
  }
  cache.push_back({path, identity, image, error});
  return image;
}

std::shared_ptr<CopySource> ImageFileSource(std::shared_ptr<const IsoVolume> volume, IsoVolume::Index file) {
  class Source final : public CopySource {
   public:
    Source(std::shared_ptr<const IsoVolume> volume, IsoVolume::Index file) : m_volume(std::move(volume)), m_file(file) {}
    bool open(std::uint64_t& size, std::string& error) override {
      const IsoVolume::Entry& entry = m_volume->entry(m_file);
      if (entry.directory || entry.beyondImage) {
        error = entry.directory ? entry.name + " is a folder" : "the file " + entry.name + " lies beyond the end of the image";
        return false;
      }
      size = entry.size;
      return true;
    }
    bool read(std::uint64_t offset, std::size_t length, char* into, std::string& error) override {
      return m_volume->read(m_file, offset, length, into, error);
    }

   private:
    std::shared_ptr<const IsoVolume> m_volume;
    IsoVolume::Index m_file;
  };
  return std::make_shared<Source>(std::move(volume), file);
}

std::shared_ptr<CopySource> ImageFileSource(const std::shared_ptr<const DiscImage>& image, IsoVolume::Index file) {
  // The aliasing pointer points at the volume but counts as an owner of the whole DiscImage; image
  // must not be null.
  return ImageFileSource(std::shared_ptr<const IsoVolume>(image, &image->volume()), file);
}
