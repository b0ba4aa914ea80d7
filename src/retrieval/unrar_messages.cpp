/*
 * Turns the result codes of the archive library into short English messages. Opening an archive
 * and processing an entry have a switch each, because one code means different things in the two:
 * ERAR_BAD_DATA is a broken header on opening and a CRC error later.
 */
#include "retrieval/unrar_messages.h"

#include "unrar/unrar_api.h"

namespace {

std::string UnknownError(int code) { return "Unknown error " + std::to_string(code); }

}  // namespace

std::string FormatOpenError(int code, std::string_view archivePath) {
  // A std::string, as + does not join a string_view to a literal.
  const std::string path(archivePath);
  switch (code) {
    case ERAR_NO_MEMORY:
      return "Not enough memory";
    case ERAR_BAD_DATA:
      return path + ": archive header broken";
    case ERAR_BAD_ARCHIVE:
      return path + " is not RAR archive";
    case ERAR_EOPEN:
      return "Cannot open " + path;
    default:
      return UnknownError(code);
  }
}

std::string FormatProcessError(int code) {
  switch (code) {
    case ERAR_BAD_DATA:
      return "CRC error";
    case ERAR_BAD_ARCHIVE:
      return "Bad volume";
    case ERAR_UNKNOWN_FORMAT:
      return "Unknown archive format";
    case ERAR_EOPEN:
      return "Volume open error";
    case ERAR_ECREATE:
      return "File create error";
    case ERAR_ECLOSE:
      return "File close error";
    case ERAR_EREAD:
      return "Read error";
    case ERAR_EWRITE:
      return "Write error";
    default:
      return UnknownError(code);
  }
}
