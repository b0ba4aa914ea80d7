#pragma once

#include <filesystem>

class DriveTable;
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
