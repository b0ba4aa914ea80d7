#include "retrieval/archive_data_callback.h"

#include "platform/progress.h"
#include "retrieval/extracted_text.h"

namespace {

ProgressSeam* g_currentProgress = nullptr;

void Advance(int step) {
  if (g_currentProgress != nullptr) {
    g_currentProgress->advance(step);
  }
}

}  // namespace

void SetCurrentExtractionProgress(ProgressSeam* progress) { g_currentProgress = progress; }

int OnArchiveData(unsigned char* address, int size) {
  if (address == nullptr || size <= 0) {
    return ExtractedTextIsFull() ? kArchiveDataStop : kArchiveDataGoOn;
  }
  // The bar moves in the four steps it always did: received, copied, converted, appended.
  const int step = size / 4;
  Advance(step);
  Advance(step);
  AppendOemToExtractedText(address, static_cast<std::size_t>(size));
  Advance(step);
  Advance(step);
  return ExtractedTextIsFull() ? kArchiveDataStop : kArchiveDataGoOn;
}
