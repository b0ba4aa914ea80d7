/*
 * Routes unpacked data to the current thread's newest target through a thread-local pointer, which
 * each target saves when built and restores when destroyed.
 */
#include "retrieval/archive_data_callback.h"

#include "platform/progress.h"
#include "retrieval/extracted_text.h"

namespace {

thread_local ArchiveDataTarget* g_target = nullptr;

}  // namespace

ArchiveDataTarget::ArchiveDataTarget(std::string& text, ProgressSeam& progress)
    : m_text(text), m_progress(progress), m_previous(g_target) {
  g_target = this;
}

// Targets must end in reverse order of creation, or the pointer is left on a dead one.
ArchiveDataTarget::~ArchiveDataTarget() { g_target = m_previous; }

int OnArchiveData(unsigned char* address, int size) {
  if (g_target == nullptr) {
    return kArchiveDataStop;
  }
  std::string& text = g_target->text();
  if (address == nullptr || size <= 0) {
    return ExtractedTextIsFull(text) ? kArchiveDataStop : kArchiveDataGoOn;
  }
  // The bar moves in the four steps it always did.
  ProgressSeam& progress = g_target->progress();
  // 10 bytes give step 2, 8 in all; fewer than 4 bytes give 0.
  const int step = size / 4;
  progress.advance(step);
  progress.advance(step);
  AppendToExtractedText(text, address, static_cast<std::size_t>(size));
  progress.advance(step);
  progress.advance(step);
  return ExtractedTextIsFull(text) ? kArchiveDataStop : kArchiveDataGoOn;
}
