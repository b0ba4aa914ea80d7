#pragma once

#include <cstdint>
#include <string_view>

// How the bytes of one catalogue field become a value. Both take only the field's bytes and never
// look beyond them; a field cut short by the end of the file is decoded from what is there.

// Trailing blanks go, but the first two bytes always stay, blanks or not.
std::string_view TrimCharacterField(std::string_view field);

// Like atol over the field alone: leading white space, an optional sign, then digits up to the
// first other byte; no digits give 0.
std::int32_t ParseNumericField(std::string_view field);
