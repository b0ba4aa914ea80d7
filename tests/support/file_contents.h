#pragma once

#include <string>

// The whole file.
std::string FileBytes(const std::string& path);

// The names in the folder, sorted, separated by spaces.
std::string FolderListing(const std::string& folder);
