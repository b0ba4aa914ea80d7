#pragma once

#include "platform/file_replacement.h"

#include <cstddef>
#include <vector>

// The real calls, with one of them failing the way a full disk, a failing disk or a file system
// that refuses the rename makes it fail.
class FaultyCalls final : public FileSystemCalls {
 public:
  enum class Fault { None, CreateTemporary, WriteAtByte, Fsync, Close, Rename };

  Fault fault = Fault::None;
  std::size_t failAtByte = 0;
  int error = 0;

  int createTemporary(std::string& pathTemplate) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;

 private:
  bool failing(Fault step);
  std::size_t m_written = 0;
};

struct FaultCase {
  const char* name;
  FaultyCalls::Fault fault;
  std::size_t failAtByte;
  int error;
  // The write fails at its last byte (failAtByte is the size of the new file less one, which
  // the test finds out).
  bool atLastByte = false;
};

// Every step of a replacement failing, once each.
const std::vector<FaultCase>& FaultCases();
