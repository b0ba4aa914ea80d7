// The exported entry points. Each turns the C records into calls on a WorkerArchive; no
// exception may leave them, since their callers are C.
#include "unrar_api.h"

#include <new>
#include <string>

#include "header_record.h"
#include "unrar_extensions.h"
#include "worker_archive.h"
#include "worker_spare.h"

#define UNRAR_EXPORT __attribute__((visibility("default")))

namespace {

WorkerArchive* HandleOf(RarHandle handle) { return static_cast<WorkerArchive*>(handle); }

// Set around one opening by the thread that opens: several threads open archives at once.
thread_local bool g_readAhead = false;

// The spare is ended at the process's exit, and dies with it when the process is killed.
SpareWorker& Spares() {
  static SpareWorker spares(DefaultWorkerLaunch().executable);
  return spares;
}

const WorkerLaunch& Launch() {
  static const WorkerLaunch launch = [] {
    WorkerLaunch made = DefaultWorkerLaunch();
    made.spares = &Spares();
    return made;
  }();
  return launch;
}

}  // namespace

extern "C" {

UNRAR_EXPORT RarHandle RAROpenArchive(struct RAROpenArchiveData* ArchiveData) {
  if (ArchiveData == nullptr) {
    return nullptr;
  }
  ArchiveData->CmtSize = 0;
  ArchiveData->CmtState = 0;  // archive comments are not read
  if (ArchiveData->ArcName == nullptr) {
    ArchiveData->OpenResult = ERAR_EOPEN;
    return nullptr;
  }
  try {
    int result = ERAR_UNKNOWN;
    auto handle = WorkerArchive::open(Launch(), ArchiveData->ArcName, ArchiveData->OpenMode, result, g_readAhead);
    ArchiveData->OpenResult = static_cast<unsigned int>(result);
    return handle.release();
  } catch (const std::bad_alloc&) {
    ArchiveData->OpenResult = ERAR_NO_MEMORY;
  } catch (...) {
    ArchiveData->OpenResult = ERAR_UNKNOWN;
  }
  return nullptr;
}

UNRAR_EXPORT int RARCloseArchive(RarHandle hArcData) {
  if (hArcData == nullptr) {
    return ERAR_ECLOSE;
  }
  delete HandleOf(hArcData);
  return ERAR_SUCCESS;
}

UNRAR_EXPORT int RARReadHeader(RarHandle hArcData, struct RARHeaderData* HeaderData) {
  if (hArcData == nullptr || HeaderData == nullptr) {
    return ERAR_UNKNOWN;
  }
  try {
    ArchiveEntryInfo entry;
    const int result = HandleOf(hArcData)->readHeader(entry);
    if (result == ERAR_SUCCESS) {
      FillHeaderRecord(entry, HandleOf(hArcData)->archiveName(), *HeaderData);
    }
    return result;
  } catch (const std::bad_alloc&) {
    return ERAR_NO_MEMORY;
  } catch (...) {
    return ERAR_UNKNOWN;
  }
}

UNRAR_EXPORT int RARProcessFile(RarHandle hArcData, int Operation, char* DestPath, char* DestName) {
  (void)DestPath;  // nothing is ever written, so destinations play no part
  (void)DestName;
  if (hArcData == nullptr) {
    return ERAR_UNKNOWN;
  }
  try {
    return HandleOf(hArcData)->processFile(Operation);
  } catch (const std::bad_alloc&) {
    return ERAR_NO_MEMORY;
  } catch (...) {
    return ERAR_UNKNOWN;
  }
}

UNRAR_EXPORT void RARSetChangeVolProc(RarHandle hArcData, CHANGEVOLPROC ChangeVolProc) {
  if (hArcData != nullptr) {
    HandleOf(hArcData)->setChangeVolumeCallback(ChangeVolProc);
  }
}

UNRAR_EXPORT void RARSetProcessDataProc(RarHandle hArcData, PROCESSDATAPROC ProcessDataProc) {
  if (hArcData != nullptr) {
    HandleOf(hArcData)->setDataCallback(ProcessDataProc);
  }
}

UNRAR_EXPORT void RARSetPassword(RarHandle hArcData, char* Password) {
  // Accepted for callers that give one; encrypted files stay unreadable, as nothing decrypts.
  (void)hArcData;
  (void)Password;
}

UNRAR_EXPORT void PagorinUnrarSetInterruptFd(int fd) { SetWorkerInterruptFd(fd); }

UNRAR_EXPORT void PagorinUnrarSetReadAhead(int readAhead) { g_readAhead = readAhead != 0; }

UNRAR_EXPORT void PagorinUnrarPrestartWorker(void) {
  try {
    Launch();  // its spares start the first at once
  } catch (...) {
  }
}

UNRAR_EXPORT void PagorinUnrarExpectArchives(int count) {
  try {
    Launch().spares->expect(count > 0 ? static_cast<std::size_t>(count) : 0);
  } catch (...) {
  }
}

UNRAR_EXPORT int PagorinUnrarSpareWorker(void) {
  try {
    return static_cast<int>(Launch().spares->waitingPid());
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
