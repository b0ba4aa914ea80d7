#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CancelSignal;

// What tells that a file was written: its device, inode, size and the times of its last change.
using FileStamp = std::array<std::int64_t, 7>;

// A source's own bytes, where a reader may map them as they are: a descriptor for the caller to
// close, and the file's stamp as it was before anything of it was looked at.
struct OwnBytes {
  int fd = -1;
  FileStamp stamp{};
};

// Where the bytes of a sealed copy come from: a file in a folder, an entry of a disc image. Its
// calls run on a reading thread of their own, which outlives the copy's caller when the caller
// gives up on a read that hangs (a disc that does not answer), so a source holds what it reads.
class CopySource {
 public:
  virtual ~CopySource() = default;
  // Opens the source and gives its length; false, with the reason, when it cannot be read.
  virtual bool open(std::uint64_t& size, std::string& error) = 0;
  // `length` bytes from `offset` (inside the length that open gave); false, with the reason.
  virtual bool read(std::uint64_t offset, std::size_t length, char* into, std::string& error) = 0;
  // After open: the source's own bytes, when a reader may map them as they are: a regular file of a
  // local disc whose every page is in memory, so that reading it cannot wait on a disc. Its stamp
  // is the one taken when it was opened, so that a write after that, even one before the reader
  // got the file, shows. Nothing when they must be copied.
  virtual std::optional<OwnBytes> bytesInMemory() { return std::nullopt; }
  // Before open, on the caller's thread: the source's own bytes and their length, when it can be
  // told without anything that might wait on a disc (a path looked up from memory only, in a
  // folder found on a local disc before) that they are in memory there. Nothing otherwise: then
  // the source is opened and read on the reading thread as ever.
  virtual std::optional<OwnBytes> bytesInMemoryAtOnce(std::uint64_t& size) {
    (void)size;
    return std::nullopt;
  }
};

// A regular file by its path, opened without waiting on a FIFO; a folder or a device is refused.
std::shared_ptr<CopySource> FileCopySource(std::string path);

enum class CopyOutcome { Copied, Failed, TooLarge, Cancelled };

// What the caller of a copy sees while it runs; the calls come on the caller's thread.
struct CopyWatch {
  const CancelSignal* cancel = nullptr;       // gives up at once, even inside a read
  std::function<void(std::uint64_t size)> started;  // once the length is known
  std::function<void(std::uint64_t bytes)> advanced;  // as chunks arrive: the bytes since the last call
  // A source whose bytes are in memory already may be given as it is, without a copy; whoever
  // reads it then asks unchanged() when done.
  bool mayUseSource = false;
};

// A sealed in-memory copy of a source's bytes: what a reader that must not wait on the disc nor
// change the file (the archive worker) gets to see. It lives in memory, so its length is capped.
// Where the caller allows it and the source's own file is in memory already on a local disc, it
// is that file itself, and unchanged() tells whether anybody wrote it meanwhile.
class SealedCopy {
 public:
  static constexpr std::uint64_t kSizeLimit = std::uint64_t{64} << 20;
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  struct Made;
  // Reads the source in chunks on a reading thread while the caller waits for the chunks, the end
  // or the cancel. A cancel returns at once and leaves the thread to end after its read.
  static Made make(std::shared_ptr<CopySource> source, const CopyWatch& watch = {},
                   std::uint64_t sizeLimit = kSizeLimit);
  // The whole source, without a watch; nothing, with the reason, on failure.
  static std::unique_ptr<SealedCopy> of(std::shared_ptr<CopySource> source, std::string& error,
                                        std::uint64_t sizeLimit = kSizeLimit);

  SealedCopy(const SealedCopy&) = delete;
  SealedCopy& operator=(const SealedCopy&) = delete;
  ~SealedCopy();

  int fd() const { return m_fd; }
  std::uint64_t size() const { return m_size; }
  // A path that opens the copy, read-only, in this process.
  std::string path() const;
  // Whether this is the source's own file, given without a copy (CopyWatch::mayUseSource).
  bool isSource() const { return m_stamp.has_value(); }
  // Whether the bytes are still those it was made with: a copy cannot change; the source's own
  // file has not been written, truncated or replaced since.
  bool unchanged() const;

 private:
  SealedCopy(int fd, std::uint64_t size, std::optional<FileStamp> stamp = std::nullopt)
      : m_fd(fd), m_size(size), m_stamp(stamp) {}
  int m_fd;
  std::uint64_t m_size;
  // Of the source's own file, as it was when it was opened.
  std::optional<FileStamp> m_stamp;
};

struct SealedCopy::Made {
  std::unique_ptr<SealedCopy> copy;  // set when Copied
  CopyOutcome outcome = CopyOutcome::Failed;
  std::string error;       // why, when Failed
  std::uint64_t size = 0;  // the source's length, once it was known (the refused length when TooLarge)
  bool readingThread = false;  // whether a reading thread was needed
};
