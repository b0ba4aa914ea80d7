/*
 * Gives C callers a walk through an archive: opening yields a handle, headers and files are then
 * taken in turn, and closing ends it. Failures come back as ERAR codes, by return value or, for an
 * opening, in its record.
 */
#pragma once

// The UnRAR C API as its documentation lays it out: the records, constants and entry points that
// libunrar.so exports and that the program resolves by name at run time.

#ifdef __cplusplus
extern "C" {
#endif

#define ERAR_SUCCESS 0
#define ERAR_END_ARCHIVE 10
#define ERAR_NO_MEMORY 11
#define ERAR_BAD_DATA 12
#define ERAR_BAD_ARCHIVE 13
#define ERAR_UNKNOWN_FORMAT 14
#define ERAR_EOPEN 15
#define ERAR_ECREATE 16
#define ERAR_ECLOSE 17
#define ERAR_EREAD 18
#define ERAR_EWRITE 19
#define ERAR_SMALL_BUF 20
#define ERAR_UNKNOWN 21
#define ERAR_MISSING_PASSWORD 22

#define RAR_OM_LIST 0
#define RAR_OM_EXTRACT 1

#define RAR_SKIP 0
#define RAR_TEST 1
#define RAR_EXTRACT 2

#define RAR_VOL_ASK 0
#define RAR_VOL_NOTIFY 1

// Callers compile this layout in separately, so field order, widths and array sizes are a binary
// contract.
struct RARHeaderData {
  char ArcName[260];
  char FileName[260];
  unsigned int Flags;
  unsigned int PackSize;
  unsigned int UnpSize;
  unsigned int HostOS;
  unsigned int FileCRC;
  unsigned int FileTime;
  unsigned int UnpVer;
  unsigned int Method;
  unsigned int FileAttr;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
};

struct RAROpenArchiveData {
  char* ArcName;
  unsigned int OpenMode;
  // Set for any non-null record, on failure too: a null ArcName gives ERAR_EOPEN here and a null
  // handle.
  unsigned int OpenResult;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
};

typedef void* RarHandle;
typedef int (*CHANGEVOLPROC)(char* ArcName, int Mode);
typedef int (*PROCESSDATAPROC)(unsigned char* Addr, int Size);

RarHandle RAROpenArchive(struct RAROpenArchiveData* ArchiveData);
// Deletes the object behind the handle, which must not be used again; null gives ERAR_ECLOSE.
int RARCloseArchive(RarHandle hArcData);
// HeaderData is filled only on ERAR_SUCCESS; with ERAR_END_ARCHIVE it keeps its old contents.
int RARReadHeader(RarHandle hArcData, struct RARHeaderData* HeaderData);
int RARProcessFile(RarHandle hArcData, int Operation, char* DestPath, char* DestName);
void RARSetChangeVolProc(RarHandle hArcData, CHANGEVOLPROC ChangeVolProc);
void RARSetProcessDataProc(RarHandle hArcData, PROCESSDATAPROC ProcessDataProc);
void RARSetPassword(RarHandle hArcData, char* Password);

#ifdef __cplusplus
}
#endif
