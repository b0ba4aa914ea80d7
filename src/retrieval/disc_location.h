#pragma once

#include "catalogue/book_record.h"
#include "discs/disc_image.h"

#include <memory>
#include <optional>
#include <string>

class DriveTable;
class MessageBoxSeam;

// Where a book's archive is: the path as the program thinks of it, the text that messages show
// for it, and the file that stands for it on this machine.
struct BookArchiveLocation {
  std::string drivePath;    // "E:\RUSSIAN\History\X.RAR", code page 1251
  std::string displayPath;  // the drive form, its control characters shown, and the folder it was
                            // looked for in, UTF-8
  std::optional<std::string> filePath;  // the file in a folder; nothing in an image or when unresolved
  // Or the image that holds it, and its entry there.
  std::shared_ptr<const DiscImage> image = nullptr;
  IsoVolume::Index imageEntry = IsoVolume::kRoot;
};

// The archive's bytes, to be read whole before the archive is opened (nothing when the location
// was not resolved): the disc is read by the caller, never by the library's worker.
std::shared_ptr<CopySource> ArchiveSource(const BookArchiveLocation& archive);

// 0 when neither marker file is readable in the drive's root, 1 for "library.#01", 2 for
// "library.#02" (which wins when both are there).
int ReadDiscNumber(char drive, const DriveTable& drives);

// Whether LocateBookArchive finds the disc without a prompt: in the drive or in another CD drive.
// A book of no disc (0) is read from whatever disc the drive holds.
bool DiscAtHand(int disc, char drive, const DriveTable& drives);

// Finds the book's genre folder and the book's disc: in the drive, else in any other drive that
// holds it (a folder, a mounted disc or an image), else prompting for it until it is in the drive
// or the user cancels. Nothing when the opening is abandoned (after a message or a cancel).
std::optional<BookArchiveLocation> LocateBookArchive(const BookRecord& book, char drive,
                                                     const DriveTable& drives, MessageBoxSeam& messages);
