#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CancelSignal;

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
};

// A regular file by its path, opened without waiting on a FIFO; a folder or a device is refused.
std::shared_ptr<CopySource> FileCopySource(std::string path);

enum class CopyOutcome { Copied, Failed, TooLarge, Cancelled };

// What the caller of a copy sees while it runs; the calls come on the caller's thread.
struct CopyWatch {
  const CancelSignal* cancel = nullptr;       // gives up at once, even inside a read
  std::function<void(std::uint64_t size)> started;  // once the length is known
  std::function<void(std::uint64_t bytes)> advanced;  // as chunks arrive: the bytes since the last call
};

// A sealed in-memory copy of a source's bytes: what a reader that must not wait on the disc nor
// change the file (the archive worker) gets to see. It lives in memory, so its length is capped.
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

 private:
  SealedCopy(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  int m_fd;
  std::uint64_t m_size;
};

struct SealedCopy::Made {
  std::unique_ptr<SealedCopy> copy;  // set when Copied
  CopyOutcome outcome = CopyOutcome::Failed;
  std::string error;       // why, when Failed
  std::uint64_t size = 0;  // the source's length, once it was known (the refused length when TooLarge)
};
