#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Where the discs' indexes lie: $XDG_DATA_HOME/Pagorin/index, or ~/.local/share/Pagorin/index.
std::filesystem::path IndexFolder();

// 16 hexadecimal digits for a disc's catalogue file.
std::string CatalogueHash(std::string_view catalogueBytes);

// "<marker>-<hash>.index", the marker's signs other than letters, digits, '-' and '_' as '_': the
// folder of the disc's IndexSet.
std::string IndexSetName(std::string_view marker, std::string_view catalogueHash);

// The index of a disc. When there is none for this identity but one of the same marker for an
// earlier catalogue, that one is renamed to it, so that only the books that changed are indexed
// again; not while another copy holds it. An index of the disc in one file, as earlier versions
// kept it, is removed: its books are indexed anew into the set.
std::filesystem::path IndexSetFor(const std::filesystem::path& folder, std::string_view marker,
                                  std::string_view catalogueHash);
