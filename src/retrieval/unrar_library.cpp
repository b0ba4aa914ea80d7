#include "retrieval/unrar_library.h"

#include "platform/message_box.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace {

void* g_handle = nullptr;
UnrarEntryPoints g_entryPoints;
void* g_keptHandle = nullptr;  // the default library's, never closed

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
  // costs more than unpacking a small one.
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

bool Adopt(void* handle, MessageBoxSeam& messages) {
  if (handle == nullptr) {
    messages.show("Can'e open unrar.dll", "error", MessageButtons::Ok, MessageOwner::None);
    return false;
  }
  g_handle = handle;
  return true;
}

}  // namespace

bool LoadUnrarLibraryFrom(const std::string& fileName, MessageBoxSeam& messages) {
  if (g_handle != nullptr) {
    return true;
  }
  return Adopt(OpenWithEntryPoints(fileName), messages);
}

bool LoadUnrarLibrary(MessageBoxSeam& messages) {
  if (g_handle != nullptr) {
    return true;
  }
  // The library found first stays mapped (RTLD_NODELETE), and this keeps its handle: looking it
  // up again among the process's libraries by name cost a tenth of a small book's time.
  static UnrarEntryPoints keptEntryPoints;
  if (g_keptHandle != nullptr) {
    g_handle = g_keptHandle;
    g_entryPoints = keptEntryPoints;
    return true;
  }
  void* handle = nullptr;
  const std::string folder = ExecutableFolder();
  if (!folder.empty() && ::access((folder + kUnrarLibraryName).c_str(), F_OK) == 0) {
    handle = OpenWithEntryPoints(folder + kUnrarLibraryName);
  }
  if (handle == nullptr) {
    handle = OpenWithEntryPoints(kUnrarLibraryName);
  }
  if (handle != nullptr) {
    keptEntryPoints = g_entryPoints;
    g_keptHandle = handle;
  }
  return Adopt(handle, messages);
}

void ReleaseUnrarLibrary() {
  if (g_handle != nullptr && g_handle != g_keptHandle) {
    ::dlclose(g_handle);
  }
  g_handle = nullptr;
  g_entryPoints = UnrarEntryPoints{};
}

bool IsUnrarLibraryLoaded() { return g_handle != nullptr; }

const UnrarEntryPoints& UnrarLibrary() { return g_entryPoints; }
