#pragma once

#include <memory>
#include <optional>
#include <string>

#include "archive_entry_info.h"
#include "unrar_api.h"
#include "worker_connection.h"

// What an archive handle of the API stands for on the caller's side: the archive's worker, the
// caller's callbacks and, once the worker has failed, the result that every later call gives.
class WorkerArchive {
 public:
  // Opens `path` (a regular file, opened without blocking) and hands it to a new worker. Gives
  // nothing, with the API's code in `result`, when the archive cannot be opened. Reading ahead,
  // the worker also reads the first header and tests its file at once, for a caller that means to
  // do just that next; any other call first waits for that test to end.
  static std::unique_ptr<WorkerArchive> open(const WorkerLaunch& launch, const std::string& path,
                                             unsigned openMode, int& result, bool readAhead = false);
  ~WorkerArchive();
  WorkerArchive(const WorkerArchive&) = delete;
  WorkerArchive& operator=(const WorkerArchive&) = delete;

  const std::string& archiveName() const { return m_archiveName; }

  int readHeader(ArchiveEntryInfo& entry);
  // Skips, tests or extracts the file whose header was read last; a test hands its data to the
  // data callback in the pieces the reader made.
  int processFile(int operation);

  void setDataCallback(PROCESSDATAPROC callback) { m_dataCallback = callback; }
  void setChangeVolumeCallback(CHANGEVOLPROC callback) { m_changeVolumeCallback = callback; }

  // The worker's process id while it runs, for the tests that watch it go.
  pid_t workerPid() const { return m_connection.workerPid(); }

 private:
  WorkerArchive(std::string path, int archiveFd, WorkerConnection connection);

  // The code that a failed worker gives, and from now on every call.
  int failWith(WorkerFailure failure);
  // Ends the worker and gives `code` from now on.
  int poison(int code);
  // Waits for a reply of `kind`; nothing (the worker ended) when another comes.
  std::optional<Reply> expect(ReplyKind kind, WorkerDeadline deadline);
  // Hands the data of a test to `callback` until its result; gives that result. A test read
  // ahead sends its data whatever the caller wants: without a callback it is passed over.
  int receiveTest(PROCESSDATAPROC callback, bool withData, WorkerDeadline deadline);
  // A file that the worker named as stored at a range of the archive: read from the library's own
  // descriptor, checked against the header's CRC and handed to `callback` in the pieces the
  // worker would have made. A range that is not inside the archive, or not as long as the file,
  // fails the handle.
  int readStored(const Reply& reply, PROCESSDATAPROC callback);
  // The end of a test read ahead that the caller did not ask for in the end; false when the
  // handle failed on it.
  bool passOverTestAhead(WorkerDeadline deadline);
  // Before a call's own request: waits for the end of a test that the callback stopped, if it
  // has not come yet; a worker that fails meanwhile fails the handle.
  void finishStoppedTest(WorkerDeadline deadline);

  std::string m_archiveName;
  int m_archiveFd;  // the library's own, for files stored as they are
  WorkerConnection m_connection;
  // The header read last, for a stored file's length and CRC.
  std::optional<ArchiveEntryInfo> m_header;
  std::unique_ptr<unsigned char[]> m_storedBlock;  // what a stored file is read into
  std::size_t m_storedBlockBytes = 0;
  std::optional<int> m_failed;  // the result of every call once the worker has failed
  // After a test that the callback stopped, until its end has come: how many more pieces the
  // worker can still name, one for each slot it had not filled.
  std::optional<std::size_t> m_stoppedTestSlots;
  // Read ahead: the first header's reply comes unasked; then, when it was read, its test's.
  bool m_headerAhead = false;
  bool m_testAhead = false;
  PROCESSDATAPROC m_dataCallback = nullptr;
  // Kept for callers that set one; every archive is read as a single volume, so it is never asked.
  CHANGEVOLPROC m_changeVolumeCallback = nullptr;
};

// Where libunrar.so finds its worker: beside itself, under the worker's own name.
WorkerLaunch DefaultWorkerLaunch();
