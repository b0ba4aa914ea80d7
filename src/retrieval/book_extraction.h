#pragma once

#include "retrieval/disc_location.h"

#include <optional>
#include <string>

#include <memory>

class CancelSignal;
class CopySource;
class MessageBoxSeam;
class ProgressSeam;

// The caption of the bar while the archive is read from the disc, before it is unpacked.
inline constexpr const char* kReadingDiscCaption = "Reading Disc";

// Reads the archive whole into a sealed copy in memory, with its own bar, so that the library's
// worker never waits on the disc and its stall period is its own work alone; a disc may take as
// long as it needs, and the cancel ends the wait even inside a read that hangs. Then unpacks the first file of the book's archive, in the library's test mode, with the bar over
// its unpacked size, and gives its bytes (NUL as a blank; see AppendToExtractedText): empty when the archive holds no file
// or its first header cannot be read. Nothing when the opening is to be abandoned; a message has
// then been shown, unless the cancel was requested: then the library's worker is ended at once,
// even while it hangs, and nothing is shown. The library is released and an opened archive closed
// again in every case.
std::optional<std::string> ExtractBookText(const BookArchiveLocation& archive, MessageBoxSeam& messages,
                                           ProgressSeam& progress, const CancelSignal* cancel = nullptr);
// The same with the archive's bytes read from `bytes` (nothing: it cannot be opened).
std::optional<std::string> ExtractBookText(const BookArchiveLocation& archive, std::shared_ptr<CopySource> bytes,
                                           MessageBoxSeam& messages, ProgressSeam& progress,
                                           const CancelSignal* cancel = nullptr);

// Loads the library and has it start the first book's worker ahead of time, then releases it
// again; nothing is shown when it cannot be loaded (the first book says so). For a thread of the
// work pool at the start, while the catalogue loads.
void PrestartBookExtraction();
// The same for `atOnce` books about to be unpacked at once on as many threads: a worker is
// started ahead for each.
void ExpectBookExtractions(unsigned atOnce);
