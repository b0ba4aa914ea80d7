#include "retrieval/book_extraction.h"

#include "platform/cancel_signal.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "platform/regular_file.h"
#include "retrieval/archive_data_callback.h"
#include "retrieval/extracted_text.h"
#include "retrieval/unrar_library.h"
#include "retrieval/unrar_messages.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

namespace {

constexpr unsigned int kCommentBufferSize = 16384;

bool Cancelled(const CancelSignal* cancel) { return cancel != nullptr && cancel->requested(); }

// An extraction that was cancelled shows nothing: the reader asked for it to stop.
void ShowError(MessageBoxSeam& messages, const std::string& text, const CancelSignal* cancel) {
  if (!Cancelled(cancel)) {
    messages.show(text, "Error", MessageButtons::Ok, MessageOwner::Window);
  }
}

// Opens the archive for extraction; nothing (after the message) when it cannot be opened.
RarHandle OpenArchive(const UnrarEntryPoints& rar, const BookArchiveLocation& archive,
                      MessageBoxSeam& messages, const CancelSignal* cancel) {
  unsigned int result = ERAR_EOPEN;  // a path that cannot be resolved cannot be opened
  RarHandle handle = nullptr;
  // A FIFO or a device in the archive's place would hold the library's open; only a regular
  // file goes to it.
  if (archive.filePath && IsReadableRegularFile(archive.filePath->c_str())) {
    std::string name = *archive.filePath;
    std::array<char, kCommentBufferSize> comment{};
    RAROpenArchiveData data{};
    data.ArcName = name.data();
    data.OpenMode = RAR_OM_EXTRACT;
    data.CmtBuf = comment.data();
    data.CmtBufSize = kCommentBufferSize;
    handle = rar.openArchive(&data);
    result = (data.OpenResult == ERAR_SUCCESS && handle == nullptr) ? ERAR_EOPEN : data.OpenResult;
  }
  if (result != ERAR_SUCCESS) {
    ShowError(messages, FormatOpenError(static_cast<int>(result), archive.displayPath), cancel);
    return nullptr;
  }
  return handle;
}

// Tests the file whose header was read last into text, with the bar over its unpacked size.
// Gives the library's result; stopping the library because the text is full counts as success.
int TestFile(const UnrarEntryPoints& rar, RarHandle handle, unsigned int unpackedSize, std::string& text,
             ProgressSeam& progress) {
  text.reserve(std::min<std::size_t>(unpackedSize, kExtractedTextLimit));
  progress.open("Unpacking Archive", 0, static_cast<int>(std::min<unsigned int>(unpackedSize, INT_MAX)));
  int result = ERAR_SUCCESS;
  {
    const ArchiveDataTarget target(text, progress);
    result = rar.processFile(handle, RAR_TEST, nullptr, nullptr);
  }
  progress.close();
  return ExtractedTextIsFull(text) ? ERAR_SUCCESS : result;
}

// The library's handle and its data callback's target are the process's: extractions from
// several threads (the reader's book and the indexer's) take turns.
std::mutex& ExtractionMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<std::string> ExtractBookText(const BookArchiveLocation& archive, MessageBoxSeam& messages,
                                           ProgressSeam& progress, const CancelSignal* cancel) {
  const std::lock_guard turn(ExtractionMutex());
  if (Cancelled(cancel) || !LoadUnrarLibrary(messages)) {
    return std::nullopt;
  }
  const UnrarEntryPoints& rar = UnrarLibrary();
  // The cancel's descriptor ends the library's waits for its worker, which it then ends.
  const auto interruptBy = [&rar](int fd) {
    if (rar.setInterruptFd != nullptr) {
      rar.setInterruptFd(fd);
    }
  };
  interruptBy(cancel != nullptr ? cancel->fd() : -1);
  RarHandle handle = OpenArchive(rar, archive, messages, cancel);
  if (handle == nullptr) {
    interruptBy(-1);
    ReleaseUnrarLibrary();
    return std::nullopt;
  }
  rar.setProcessDataProc(handle, OnArchiveData);

  std::optional<std::string> text(std::in_place);
  RARHeaderData header{};
  header.CmtBuf = nullptr;
  if (rar.readHeader(handle, &header) == ERAR_SUCCESS) {
    const int result = TestFile(rar, handle, header.UnpSize, *text, progress);
    if (result != ERAR_SUCCESS) {
      ShowError(messages, FormatProcessError(result), cancel);
      text.reset();
    }
  }

  rar.setProcessDataProc(handle, nullptr);
  rar.closeArchive(handle);
  interruptBy(-1);
  ReleaseUnrarLibrary();
  // Not even an empty book opens once it was cancelled.
  if (Cancelled(cancel)) {
    text.reset();
  }
  return text;
}
