#pragma once

#include <optional>
#include <string>
#include <string_view>

// The entry of a folder whose name equals `name` without regard to ASCII case (discs mounted
// without Rock Ridge show their names in capitals); the first in byte order when several do, so
// that the answer does not depend on the order of the folder. Nothing when there is none or the
// folder cannot be read.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name);
