#pragma once

#include <sys/types.h>

#include <chrono>
#include <span>
#include <string>
#include <string_view>

// The system calls that replace a file, one place where tests make each of them fail.
class FileSystemCalls {
 public:
  virtual ~FileSystemCalls() = default;
  // The real calls.
  static FileSystemCalls& system();

  // mkstemp: the template's XXXXXX become the new file's name.
  virtual int createTemporary(std::string& pathTemplate);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
};

// The new file that replaces "<name>" is written beside it as "<name>.pagorin-new-XXXXXX" (six
// letters and digits from mkstemp): a name no person gives a copy of their own, so that what a
// killed write left can be told from the user's files.
inline constexpr std::string_view kReplacementInfix = ".pagorin-new-";
bool IsReplacementFileName(std::string_view fileName, std::string_view replacedName);

// Replaces the file at `path` by the pieces, one after the other: they go into a new file
// beside it, every write, the fsync and the close are checked, and only a complete file is
// renamed over the old one. The new file is flocked while it is written, so that no clean-up
// takes it from a live writer. On any failure the old file stays as it was and the new one is
// removed. Gives 0 or the errno of the step that failed.
int ReplaceFileContents(const std::string& path, std::span<const std::string_view> pieces, mode_t mode,
                        FileSystemCalls& calls);

// A write takes moments; a new file unchanged for this long was left by a write that was killed.
inline constexpr std::chrono::hours kAbandonedReplacementAge{1};

// Removes the new files that killed writes of `path` left beside it: only those with the name
// made here, regular, of this user, not changed for kAbandonedReplacementAge and not flocked by
// a writer. Whatever else lies beside the file is the user's and stays.
void RemoveAbandonedReplacements(const std::string& path);
