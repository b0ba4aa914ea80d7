#include "retrieval/book_extraction.h"

#include "platform/cancel_signal.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "platform/sealed_copy.h"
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

// The archive read whole into memory, the bar over its bytes; nothing (after the message, unless
// cancelled) when it cannot be read or is too large to be held.
std::unique_ptr<SealedCopy> ReadArchive(const BookArchiveLocation& archive, std::shared_ptr<CopySource> bytes,
                                        bool mayUseFile, MessageBoxSeam& messages, ProgressSeam& progress,
                                        const CancelSignal* cancel) {
  if (!bytes) {
    ShowError(messages, FormatOpenError(ERAR_EOPEN, archive.displayPath), cancel);
    return nullptr;
  }
  bool barOpen = false;
  CopyWatch watch;
  watch.cancel = cancel;
  watch.mayUseSource = mayUseFile;
  watch.started = [&](std::uint64_t size) {
    if (size <= SealedCopy::kSizeLimit) {
      progress.open(kReadingDiscCaption, 0, static_cast<int>(size));
      barOpen = true;
    }
  };
  watch.advanced = [&](std::uint64_t done) { progress.advance(static_cast<int>(done)); };
  SealedCopy::Made made = SealedCopy::make(std::move(bytes), watch);
  if (barOpen) {
    progress.close();
  }
  switch (made.outcome) {
    case CopyOutcome::Copied:
      return std::move(made.copy);
    case CopyOutcome::TooLarge:
      ShowError(messages,
                archive.displayPath + " is " + std::to_string(made.size >> 20) + " MB, more than the " +
                    std::to_string(SealedCopy::kSizeLimit >> 20) + " MB that a book's archive may take",
                cancel);
      return nullptr;
    case CopyOutcome::Failed:
      ShowError(messages, FormatOpenError(ERAR_EOPEN, archive.displayPath), cancel);
      return nullptr;
    case CopyOutcome::Cancelled:
      return nullptr;
  }
  return nullptr;
}

// Opens the archive's copy for extraction; nothing (after the message) when it cannot be opened.
RarHandle OpenArchive(const UnrarEntryPoints& rar, const BookArchiveLocation& archive, const SealedCopy& copy,
                      MessageBoxSeam& messages, const CancelSignal* cancel) {
  std::string name = copy.path();
  std::array<char, kCommentBufferSize> comment{};
  RAROpenArchiveData data{};
  data.ArcName = name.data();
  data.OpenMode = RAR_OM_EXTRACT;
  data.CmtBuf = comment.data();
  data.CmtBufSize = kCommentBufferSize;
  RarHandle handle = rar.openArchive(&data);
  const unsigned int result = (data.OpenResult == ERAR_SUCCESS && handle == nullptr) ? ERAR_EOPEN : data.OpenResult;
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

// The message of an unpacking that may be done again: shown only once it is known to stand.
class HeldMessage final : public MessageBoxSeam {
 public:
  MessageAnswer show(std::string_view text, std::string_view caption, MessageButtons buttons,
                     MessageOwner owner) override {
    if (!m_held) {
      m_held = true;
      m_text = text;
      m_caption = caption;
      m_buttons = buttons;
      m_owner = owner;
    }
    return MessageAnswer::Ok;
  }
  void showIn(MessageBoxSeam& messages) const {
    if (m_held) {
      messages.show(m_text, m_caption, m_buttons, m_owner);
    }
  }

 private:
  bool m_held = false;
  std::string m_text;
  std::string m_caption;
  MessageButtons m_buttons = MessageButtons::Ok;
  MessageOwner m_owner = MessageOwner::Window;
};

// Unpacks the first file of the archive's copy, in turn with every other extraction.
std::optional<std::string> UnpackCopy(const BookArchiveLocation& archive, const SealedCopy& copy,
                                      MessageBoxSeam& messages, ProgressSeam& progress, const CancelSignal* cancel) {
  const std::lock_guard turn(ExtractionMutex());
  if (!LoadUnrarLibrary(messages)) {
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
  // The first header and its file's test are all that is asked, so the worker does them at once.
  const auto readAhead = [&rar](bool on) {
    if (rar.setReadAhead != nullptr) {
      rar.setReadAhead(on ? 1 : 0);
    }
  };
  readAhead(true);
  RarHandle handle = OpenArchive(rar, archive, copy, messages, cancel);
  readAhead(false);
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
  return text;
}

}  // namespace

std::optional<std::string> ExtractBookText(const BookArchiveLocation& archive, MessageBoxSeam& messages,
                                           ProgressSeam& progress, const CancelSignal* cancel) {
  return ExtractBookText(archive, ArchiveSource(archive), messages, progress, cancel);
}

std::optional<std::string> ExtractBookText(const BookArchiveLocation& archive, std::shared_ptr<CopySource> bytes,
                                           MessageBoxSeam& messages, ProgressSeam& progress,
                                           const CancelSignal* cancel) {
  if (Cancelled(cancel)) {
    return std::nullopt;
  }
  // The disc is read before the turn is taken: a slow disc keeps no other extraction waiting. A
  // file of a local disc that is in memory already is unpacked where it is, without a copy.
  std::unique_ptr<SealedCopy> copy = ReadArchive(archive, bytes, true, messages, progress, cancel);
  if (!copy || Cancelled(cancel)) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (copy->isSource()) {
    HeldMessage held;
    text = UnpackCopy(archive, *copy, held, progress, cancel);
    if (copy->unchanged()) {
      held.showIn(messages);
    } else if (!Cancelled(cancel)) {
      // Written while it was unpacked: what came out may be half of each. Read again, from a copy.
      copy = ReadArchive(archive, std::move(bytes), false, messages, progress, cancel);
      text = copy && !Cancelled(cancel) ? UnpackCopy(archive, *copy, messages, progress, cancel) : std::nullopt;
    }
  } else {
    text = UnpackCopy(archive, *copy, messages, progress, cancel);
  }
  // Not even an empty book opens once it was cancelled.
  if (Cancelled(cancel)) {
    text.reset();
  }
  return text;
}

void PrestartBookExtraction() {
  class Quiet final : public MessageBoxSeam {
   public:
    MessageAnswer show(std::string_view, std::string_view, MessageButtons, MessageOwner) override {
      return MessageAnswer::Ok;
    }
  } quiet;
  const std::lock_guard turn(ExtractionMutex());
  if (!LoadUnrarLibrary(quiet)) {
    return;
  }
  if (UnrarLibrary().prestartWorker != nullptr) {
    UnrarLibrary().prestartWorker();
  }
  ReleaseUnrarLibrary();
}
