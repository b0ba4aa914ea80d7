#pragma once

#include "unrar/unrar_api.h"
#include "unrar/unrar_extensions.h"

#include <optional>
#include <string>

class MessageBoxSeam;

// The library's entry points, resolved by name when it is loaded. The two that the program never
// calls may be missing; the other five are always there while the library is loaded.
struct UnrarEntryPoints {
  decltype(&RAROpenArchive) openArchive = nullptr;
  decltype(&RARCloseArchive) closeArchive = nullptr;
  decltype(&RARReadHeader) readHeader = nullptr;
  decltype(&RARProcessFile) processFile = nullptr;
  decltype(&RARSetChangeVolProc) setChangeVolProc = nullptr;
  decltype(&RARSetProcessDataProc) setProcessDataProc = nullptr;
  decltype(&RARSetPassword) setPassword = nullptr;
  // The project's own library's extension, looked up after the seven; another library lacks it.
  decltype(&PagorinUnrarSetInterruptFd) setInterruptFd = nullptr;
  decltype(&PagorinUnrarPrestartWorker) prestartWorker = nullptr;
  decltype(&PagorinUnrarSetReadAhead) setReadAhead = nullptr;
  decltype(&PagorinUnrarExpectArchives) expectArchives = nullptr;
};

inline constexpr const char* kUnrarLibraryName = "libunrar.so";

// Loads "libunrar.so", from the executable's own folder first, then by the usual search. True at
// once while the library is held. When it cannot be loaded, or lacks an entry point that the
// program calls, shows "Can'e open unrar.dll" / "error" with no owner and gives false.
bool LoadUnrarLibrary(MessageBoxSeam& messages);

// The same from one given file name (a path, or a bare name for the usual search).
bool LoadUnrarLibraryFrom(const std::string& fileName, MessageBoxSeam& messages);

// Frees the library if it is held; afterwards nothing is held.
void ReleaseUnrarLibrary();

bool IsUnrarLibraryLoaded();

// Valid while the library is loaded.
const UnrarEntryPoints& UnrarLibrary();

// For one extraction among others that may run at once on other threads: loads the library as
// LoadUnrarLibrary does (showing the same message when it cannot) and gives its entry points,
// which stay valid until the extraction gives the library back. The last one given back releases
// it, as ReleaseUnrarLibrary does.
std::optional<UnrarEntryPoints> TakeUnrarLibrary(MessageBoxSeam& messages);
void GiveBackUnrarLibrary();
