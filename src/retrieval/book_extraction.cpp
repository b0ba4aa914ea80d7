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

// Unpacks the first file of the archive's copy. Extractions on other threads run meanwhile, each
// with its own worker: the library's settings around an opening, its waits' cancel and the data
// callback's target are each thread's own, and every call of one extraction is made here.
std::optional<std::string> UnpackCopy(const BookArchiveLocation& archive, const SealedCopy& copy,
                                      MessageBoxSeam& messages, ProgressSeam& progress, const CancelSignal* cancel) {
  const std::optional<UnrarEntryPoints> library = TakeUnrarLibrary(messages);
  if (!library) {
    return std::nullopt;
  }
  const UnrarEntryPoints& rar = *library;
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
    GiveBackUnrarLibrary();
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
  GiveBackUnrarLibrary();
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
  // A file of a local disc that is in memory already is unpacked where it is, without a copy.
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

void PrestartBookExtraction() { ExpectBookExtractions(1); }

void ExpectBookExtractions(unsigned atOnce) {
  class Quiet final : public MessageBoxSeam {
   public:
    MessageAnswer show(std::string_view, std::string_view, MessageButtons, MessageOwner) override {
      return MessageAnswer::Ok;
    }
  } quiet;
  const std::optional<UnrarEntryPoints> library = TakeUnrarLibrary(quiet);
  if (!library) {
    return;
  }
  if (atOnce > 1 && library->expectArchives != nullptr) {
    library->expectArchives(static_cast<int>(atOnce));
  } else if (library->prestartWorker != nullptr) {
    library->prestartWorker();
  }
  GiveBackUnrarLibrary();
}
