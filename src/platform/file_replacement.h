#pragma once

#include <sys/types.h>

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

// Whether the six characters after "<name>." are those of a temporary file: letters and digits
// as mkstemp and QSaveFile choose them. A name a person would give (all small letters, all
// digits, like "backup" or a date) does not count, and the new files made here never have one.
bool IsTemporaryFileSuffix(std::string_view suffix);

// Replaces the file at `path` by the pieces, one after the other: they go into a new file
// beside it ("<name>.XXXXXX"), every write, the fsync and the close are checked, and only a
// complete file is renamed over the old one. On any failure the old file stays as it was and
// the new one is removed. Gives 0 or the errno of the step that failed.
int ReplaceFileContents(const std::string& path, std::span<const std::string_view> pieces, mode_t mode,
                        FileSystemCalls& calls);
