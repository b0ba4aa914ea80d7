#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/md5.h"
#include "unrar_api.h"

// What the data callback received during one RARProcessFile call.
struct ReceivedData {
  std::vector<int> chunkSizes;
  std::vector<std::uint8_t> bytes;  // kept only when asked, so that large files stream
  std::uint64_t total = 0;
  std::string md5;
};

// One archive opened through the API, closed again at the end of the scope.
class UnrarSession {
 public:
  explicit UnrarSession(const std::string& path, unsigned openMode = RAR_OM_EXTRACT);
  ~UnrarSession();
  UnrarSession(const UnrarSession&) = delete;
  UnrarSession& operator=(const UnrarSession&) = delete;

  int openResult() const { return m_openResult; }
  bool isOpen() const { return m_handle != nullptr; }

  // Fills the caller's record as it is, without clearing it first.
  int readHeader(RARHeaderData& header);
  // RARProcessFile with the collecting callback registered. The callback answers -1 once
  // `stopAfterChunks` chunks have arrived (never when negative).
  int process(int operation, bool keepBytes = false, int stopAfterChunks = -1);
  const ReceivedData& received() const { return m_received; }

 private:
  RarHandle m_handle = nullptr;
  int m_openResult = -1;
  ReceivedData m_received;
};

// Where the first file of an archive got: the result of each step up to the first that failed.
struct FirstFileRun {
  int openResult = -1;
  int headerResult = -1;  // -1 when the step was not reached
  int processResult = -1;
  RARHeaderData header{};
  ReceivedData received;
  // The first non-zero result, or 0 when every step succeeded.
  int firstFailure() const;
};

FirstFileRun TestFirstFile(const std::string& path, bool keepBytes = false);
