#include "retrieval/unrar_library.h"

#include "platform/message_box.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <mutex>

namespace {

// Extractions on several threads load and release the library at once.
std::mutex g_mutex;
void* g_handle = nullptr;
UnrarEntryPoints g_entryPoints;
void* g_keptHandle = nullptr;  // the default library's, never closed
UnrarEntryPoints g_keptEntryPoints;
std::size_t g_users = 0;  // extractions that took the library and have not given it back

template <typename Function>
void Resolve(void* handle, const char* name, Function& target) {
  target = reinterpret_cast<Function>(::dlsym(handle, name));
}

// In the order in which the library's entry points have always been looked up.
UnrarEntryPoints ResolveEntryPoints(void* handle) {
  UnrarEntryPoints entries;
  Resolve(handle, "RAROpenArchive", entries.openArchive);
  Resolve(handle, "RARCloseArchive", entries.closeArchive);
  Resolve(handle, "RARReadHeader", entries.readHeader);
  Resolve(handle, "RARProcessFile", entries.processFile);
  Resolve(handle, "RARSetChangeVolProc", entries.setChangeVolProc);
  Resolve(handle, "RARSetProcessDataProc", entries.setProcessDataProc);
  Resolve(handle, "RARSetPassword", entries.setPassword);
  Resolve(handle, "PagorinUnrarSetInterruptFd", entries.setInterruptFd);
  Resolve(handle, "PagorinUnrarPrestartWorker", entries.prestartWorker);
  Resolve(handle, "PagorinUnrarSetReadAhead", entries.setReadAhead);
  Resolve(handle, "PagorinUnrarExpectArchives", entries.expectArchives);
  return entries;
}

bool HasCalledEntryPoints(const UnrarEntryPoints& entries) {
  return entries.openArchive != nullptr && entries.closeArchive != nullptr && entries.readHeader != nullptr &&
         entries.processFile != nullptr && entries.setProcessDataProc != nullptr;
}

// The folder of the running executable, with a trailing '/', or empty when it cannot be read.
std::string ExecutableFolder() {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) {
    return {};
  }
  const std::string path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void* OpenWithEntryPoints(const std::string& fileName) {
  // Released after every book, but kept mapped: mapping it and its readers anew for each book
  // costs more than unpacking a small one. Kept mapped, the entry points that an extraction
  // took also stay valid while another releases the library.
  void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    return nullptr;
  }
  const UnrarEntryPoints entries = ResolveEntryPoints(handle);
  if (!HasCalledEntryPoints(entries)) {
    ::dlclose(handle);
    return nullptr;
  }
  g_entryPoints = entries;
  return handle;
}

void ShowCannotOpen(MessageBoxSeam& messages) {
  messages.show("Can'e open unrar.dll", "error", MessageButtons::Ok, MessageOwner::None);
}

// With the lock held: loads the library unless it is held; false when it cannot be.
bool LoadLocked(const std::string* fileName) {
  if (g_handle != nullptr) {
    return true;
  }
  void* handle = nullptr;
  if (fileName != nullptr) {
    handle = OpenWithEntryPoints(*fileName);
  } else if (g_keptHandle != nullptr) {
    // The library found first stays mapped (RTLD_NODELETE), and this keeps its handle: looking it
    // up again among the process's libraries by name cost a tenth of a small book's time.
    handle = g_keptHandle;
    g_entryPoints = g_keptEntryPoints;
  } else {
    const std::string folder = ExecutableFolder();
    if (!folder.empty() && ::access((folder + kUnrarLibraryName).c_str(), F_OK) == 0) {
      handle = OpenWithEntryPoints(folder + kUnrarLibraryName);
    }
    if (handle == nullptr) {
      handle = OpenWithEntryPoints(kUnrarLibraryName);
    }
    if (handle != nullptr) {
      g_keptEntryPoints = g_entryPoints;
      g_keptHandle = handle;
    }
  }
  g_handle = handle;
  return handle != nullptr;
}

void ReleaseLocked() {
  if (g_handle != nullptr && g_handle != g_keptHandle) {
    ::dlclose(g_handle);
  }
  g_handle = nullptr;
  g_entryPoints = UnrarEntryPoints{};
}

}  // namespace

bool LoadUnrarLibraryFrom(const std::string& fileName, MessageBoxSeam& messages) {
  bool loaded = false;
  {
    const std::lock_guard lock(g_mutex);
    loaded = LoadLocked(&fileName);
  }
  // Shown without the lock: a box that waits for the reader keeps no other extraction waiting.
  if (!loaded) {
    ShowCannotOpen(messages);
  }
  return loaded;
}

bool LoadUnrarLibrary(MessageBoxSeam& messages) {
  bool loaded = false;
  {
    const std::lock_guard lock(g_mutex);
    loaded = LoadLocked(nullptr);
  }
  if (!loaded) {
    ShowCannotOpen(messages);
  }
  return loaded;
}

void ReleaseUnrarLibrary() {
  const std::lock_guard lock(g_mutex);
  ReleaseLocked();
}

bool IsUnrarLibraryLoaded() {
  const std::lock_guard lock(g_mutex);
  return g_handle != nullptr;
}

const UnrarEntryPoints& UnrarLibrary() { return g_entryPoints; }

std::optional<UnrarEntryPoints> TakeUnrarLibrary(MessageBoxSeam& messages) {
  std::optional<UnrarEntryPoints> entries;
  {
    const std::lock_guard lock(g_mutex);
    if (LoadLocked(nullptr)) {
      ++g_users;
      entries = g_entryPoints;
    }
  }
  if (!entries) {
    ShowCannotOpen(messages);
  }
  return entries;
}

void GiveBackUnrarLibrary() {
  const std::lock_guard lock(g_mutex);
  if (g_users > 0 && --g_users == 0) {
    ReleaseLocked();
  }
}
