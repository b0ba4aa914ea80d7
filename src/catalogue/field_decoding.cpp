#include "catalogue/field_decoding.h"

#include "platform/leading_int.h"

std::int32_t ParseNumericField(std::string_view field) {
  // Fields are a few bytes wide; the clamp only keeps a wider one defined.
  return ReadLeadingInt(field).value;
}
