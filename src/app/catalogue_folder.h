#pragma once

#include "catalogue/block_file_reader.h"

#include <filesystem>
#include <memory>

class DriveTable;
class SealedCopy;
class SettingsStore;

// The folder that a program started from the desktop should run in, since the catalogue is
// opened in the working folder: the folder of the chosen CD drive when the catalogue lies there,
// else the user's data folder for Pagorin when the user copied it there, else the home folder
// (where the program then says that it cannot open the catalogue).
std::filesystem::path ChooseCatalogueFolder(const SettingsStore& settings, const DriveTable& drives,
                                            const std::filesystem::path& dataFolder,
                                            const std::filesystem::path& homeFolder);

// The catalogue file in a folder, its name matched in any case as every name on the disc is
// ("TEXTSR.DBF" on a disc copied without Rock Ridge names); folder/textsr.dbf when there is none.
std::filesystem::path CatalogueFileIn(const std::filesystem::path& folder);

// The catalogue of a disc given as a folder or as a disc image, to be opened by its path: in an
// image whose sectors hold it one after the other, the image file and the window where it lies;
// in another image, a sealed copy of it that `copy` holds while it is read; when the image holds
// none (or cannot be read), image/textsr.dbf, which cannot be opened and so names the image in the
// message.
struct CatalogueFile {
  std::filesystem::path path;
  std::shared_ptr<const SealedCopy> copy = nullptr;
  FileWindow window = {};
  bool inImage() const { return copy != nullptr || window.length >= 0; }
};
CatalogueFile CatalogueFileOnDisc(const std::filesystem::path& folderOrImage);

// The catalogue that the opening starts with: the working folder's when it has one, else that of
// the chosen drive, then of any other CD drive, when it stands for a disc image holding one; else
// the working folder's, which then says where it was looked for.
CatalogueFile StartingCatalogue(const DriveTable& drives, char chosenDrive);
