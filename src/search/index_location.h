#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Where the discs' indexes lie: $XDG_DATA_HOME/Pagorin/index, or ~/.local/share/Pagorin/index.
std::filesystem::path IndexFolder();

// 16 hexadecimal digits for a disc's catalogue file.
std::string CatalogueHash(std::string_view catalogueBytes);

// "<marker>-<hash>.sqlite", the marker's signs other than letters, digits, '-' and '_' as '_'.
std::string IndexFileName(std::string_view marker, std::string_view catalogueHash);

// The index of a disc. When there is none for this identity but one of the same marker for an
// earlier catalogue, that one is renamed to it, so that only the books that changed are indexed
// again; not while another copy holds it.
std::filesystem::path IndexFileFor(const std::filesystem::path& folder, std::string_view marker,
                                   std::string_view catalogueHash);
