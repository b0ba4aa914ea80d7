#pragma once

#include "header_state.h"

class ArchiveFile;

// The first header after the RAR 5 signature: the main archive header, or the encryption header
// of an archive whose headers are encrypted. Checked here so that a broken one is reported on
// opening, as for the older format.
HeaderState CheckRar5MainHeader(const ArchiveFile& file);
