/*
 * Drives one archive through the C-style RAR calls and records what they deliver. The constructor
 * opens the archive and registers CollectData, and the destructor closes it. Data reaches the
 * session through g_collector, which process() fills for a single RARProcessFile call, so two
 * sessions must not process at the same time. A header is read before its file is processed, as
 * TestFirstFile does.
 */
#include "unrar_session.h"

namespace {

// The callback has no user pointer, so the collector is reached through this while a call runs.
struct Collector {
  ReceivedData* data = nullptr;
  Md5* md5 = nullptr;
  bool keepBytes = false;
  int stopAfterChunks = -1;
};
Collector g_collector;

int CollectData(unsigned char* address, int size) {
  ReceivedData& data = *g_collector.data;
  data.chunkSizes.push_back(size);
  data.total += static_cast<std::uint64_t>(size);
  g_collector.md5->update(address, static_cast<std::size_t>(size));
  if (g_collector.keepBytes) {
    data.bytes.insert(data.bytes.end(), address, address + size);
  }
  // A negative limit never stops. The piece is counted before the test, so limits 0 and 1 both
  // stop at the first.
  const bool stop = g_collector.stopAfterChunks >= 0 &&
                    static_cast<int>(data.chunkSizes.size()) >= g_collector.stopAfterChunks;
  return stop ? -1 : 1;
}

}  // namespace

UnrarSession::UnrarSession(const std::string& path, unsigned openMode) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  std::vector<char> comment(16384);
  RAROpenArchiveData data{};
  data.ArcName = name.data();
  data.OpenMode = openMode;
  data.CmtBuf = comment.data();
  data.CmtBufSize = static_cast<unsigned int>(comment.size());
  m_handle = RAROpenArchive(&data);
  m_openResult = static_cast<int>(data.OpenResult);
  if (m_handle != nullptr) {
    RARSetProcessDataProc(m_handle, CollectData);
  }
}

UnrarSession::~UnrarSession() {
  if (m_handle != nullptr) {
    RARCloseArchive(m_handle);
  }
}

int UnrarSession::readHeader(RARHeaderData& header) {
  return RARReadHeader(m_handle, &header);
}

int UnrarSession::process(int operation, bool keepBytes, int stopAfterChunks) {
  m_received = ReceivedData{};
  Md5 md5;
  g_collector = Collector{&m_received, &md5, keepBytes, stopAfterChunks};
  const int result = RARProcessFile(m_handle, operation, nullptr, nullptr);
  // Drops the pointer to the local md5 before it goes out of scope.
  g_collector = Collector{};
  m_received.md5 = md5.hexDigest();
  return result;
}

int FirstFileRun::firstFailure() const {
  for (const int result : {openResult, headerResult, processResult}) {
    if (result != 0) {
      return result;
    }
  }
  return 0;
}

// Stops at the first step that fails, leaving the later results as FirstFileRun initialises them.
FirstFileRun TestFirstFile(const std::string& path, bool keepBytes) {
  FirstFileRun run;
  UnrarSession session(path);
  run.openResult = session.openResult();
  if (!session.isOpen()) {
    return run;
  }
  run.headerResult = session.readHeader(run.header);
  if (run.headerResult != ERAR_SUCCESS) {
    return run;
  }
  run.processResult = session.process(RAR_TEST, keepBytes);
  run.received = session.received();
  return run;
}
