#pragma once

#include <string>
#include <string_view>

// The message for a result code of RAROpenArchive, naming the archive where the text has a place
// for it. Codes without a text of their own give "Unknown error %d".
std::string FormatOpenError(int code, std::string_view archivePath);

// The message for a result code of RARProcessFile; unlisted codes as above.
std::string FormatProcessError(int code);
