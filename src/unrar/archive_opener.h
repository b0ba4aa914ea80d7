#pragma once

#include <memory>

#include "archive_file.h"
#include "archive_reader.h"

// Opens an archive with the reader for its format: unarr for RAR 1.5-4.x, libarchive for RAR 5.
// Gives nothing when it cannot, with the API's code in `result`: ERAR_BAD_ARCHIVE for a file that
// is not a RAR archive, ERAR_BAD_DATA for a broken main header, ERAR_MISSING_PASSWORD for
// encrypted headers.
std::unique_ptr<ArchiveReader> OpenArchiveReader(ArchiveFile file, int& result);
