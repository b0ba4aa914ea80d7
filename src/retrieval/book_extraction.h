#pragma once

#include "retrieval/disc_location.h"

class MessageBoxSeam;
class ProgressSeam;

// Unpacks the first file of the book's archive, in the library's test mode, into ExtractedText.
// True when the archive was read (the text may be empty: no file, or an unreadable header). False
// when the opening is to be abandoned; a message has then been shown. The library is released
// and an opened archive closed again in every case.
bool ExtractBookText(const BookArchiveLocation& archive, MessageBoxSeam& messages, ProgressSeam& progress);
