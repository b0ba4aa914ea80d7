/*
 * Puts an SQLite file system in front of the default one and passes its calls on, except that
 * writes are charged to a byte budget and refused with SQLITE_FULL when it does not cover them.
 * SQLite calls Open through g_vfs, Open hangs kMethods on the file, and from then on the file's
 * calls reach the real file behind the wrapper. The budget is one number for the whole process,
 * shared by the files opened this way. Registration has to come before a database is opened under
 * this name.
 */
#include "full_disk_vfs.h"

#include <sqlite3.h>

#include <atomic>

namespace {

// Null until registration, which also makes it the sign that registration has been done.
sqlite3_vfs* g_real = nullptr;
// SQLite keeps the pointer it is given at registration, so this object has to last as long as the
// program.
sqlite3_vfs g_vfs{};
// Atomic because connections on several threads write at once; -1 means no limit.
std::atomic<std::int64_t> g_budget{-1};

// The base has to come first: SQLite hands over a sqlite3_file pointer, which is cast to File. The
// real file's own bytes follow directly behind this struct.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
const sqlite3_io_methods* Methods(sqlite3_file* file) { return Real(file)->pMethods; }

int Close(sqlite3_file* file) { return Methods(file)->xClose(Real(file)); }
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return Methods(file)->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  // With 100 bytes left a write of 60 passes and leaves 40; the next 60 finds 40, is refused whole
  // and writes nothing. The budget is then put back to 0, because a negative value would mean no
  // limit.
  if (g_budget.load() >= 0 && g_budget.fetch_sub(amount) < amount) {
    g_budget = 0;
    return SQLITE_FULL;
  }
  return Methods(file)->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Methods(file)->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) { return Methods(file)->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Methods(file)->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) { return Methods(file)->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Methods(file)->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) { return Methods(file)->xCheckReservedLock(Real(file), out); }
int FileControl(sqlite3_file* file, int op, void* arg) { return Methods(file)->xFileControl(Real(file), op, arg); }
int SectorSize(sqlite3_file* file) { return Methods(file)->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return Methods(file)->xDeviceCharacteristics(Real(file)); }
// The shared-memory calls are needed for SQLite's write-ahead log. What goes through the mapped
// memory is not charged to the budget.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Methods(file)->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) { return Methods(file)->xShmLock(Real(file), offset, n, flags); }
void ShmBarrier(sqlite3_file* file) { Methods(file)->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int remove) { return Methods(file)->xShmUnmap(Real(file), remove); }

// Version 2 tells SQLite that the shared-memory methods are there. The two null entries belong to
// version 3, memory-mapped reading, which SQLite does not ask of a version 2 file.
const sqlite3_io_methods kMethods = {2, &Close, &Read, &Write, &Truncate, &Sync, &FileSize, &Lock, &Unlock,
                                     &CheckReservedLock, &FileControl, &SectorSize, &DeviceCharacteristics,
                                     &ShmMap, &ShmLock, &ShmBarrier, &ShmUnmap, nullptr, nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* wrapper = reinterpret_cast<File*>(file);
  // SQLite allocates szOsFile bytes for each file, and the part after the wrapper is the real
  // file's.
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  const int status = g_real->xOpen(g_real, name, wrapper->real, flags, outFlags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open, so the wrapper has
  // methods exactly when the real file has them.
  wrapper->base.pMethods = wrapper->real->pMethods != nullptr ? &kMethods : nullptr;
  return status;
}
// The real file system gets its own object here and in the calls below, not the wrapper's, since
// its functions may read their own data from it.
int Delete(sqlite3_vfs*, const char* name, int sync) { return g_real->xDelete(g_real, name, sync); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_real->xFullPathname(g_real, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return g_real->xSleep(g_real, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int LastError(sqlite3_vfs*, int size, char* out) { return g_real->xGetLastError(g_real, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void RegisterFullDiskVfs() {
  // A second call changes nothing, so each test that needs the file system can register it.
  if (g_real != nullptr) {
    return;
  }
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs.iVersion = 2;
  // Room for both parts: with a 16-byte wrapper and a real file of 120 bytes, SQLite would
  // allocate 136.
  g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
  g_vfs.mxPathname = g_real->mxPathname;
  g_vfs.zName = kFullDiskVfs;
  g_vfs.xOpen = &Open;
  g_vfs.xDelete = &Delete;
  g_vfs.xAccess = &Access;
  g_vfs.xFullPathname = &FullPathname;
  g_vfs.xRandomness = &Randomness;
  g_vfs.xSleep = &Sleep;
  g_vfs.xCurrentTime = &CurrentTime;
  g_vfs.xGetLastError = &LastError;
  g_vfs.xCurrentTimeInt64 = &CurrentTimeInt64;
  // 0 keeps the usual file system as the default; a database gets this one by naming it.
  sqlite3_vfs_register(&g_vfs, 0);
}

// Replaces what was left of the budget and applies at once to files already open.
void SetWriteBudget(std::int64_t bytes) { g_budget = bytes; }
