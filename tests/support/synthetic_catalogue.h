#pragma once

#include <cstdint>
#include <string>

// The path of a synthetic catalogue of that many records, written on first use by make-catalogue
// in its own process (so that writing it leaves nothing in this one's memory) into a temporary
// folder that lives until the process ends. Empty when the tool could not write it.
const std::string& SyntheticCatalogue(std::int64_t records);
