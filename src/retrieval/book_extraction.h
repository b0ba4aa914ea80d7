#pragma once

#include "retrieval/disc_location.h"

#include <optional>
#include <string>

class CancelSignal;
class MessageBoxSeam;
class ProgressSeam;

// Unpacks the first file of the book's archive, in the library's test mode, with the bar over
// its unpacked size, and gives its text in code page 1251: empty when the archive holds no file
// or its first header cannot be read. Nothing when the opening is to be abandoned; a message has
// then been shown, unless the cancel was requested: then the library's worker is ended at once,
// even while it hangs, and nothing is shown. The library is released and an opened archive closed
// again in every case.
std::optional<std::string> ExtractBookText(const BookArchiveLocation& archive, MessageBoxSeam& messages,
                                           ProgressSeam& progress, const CancelSignal* cancel = nullptr);
