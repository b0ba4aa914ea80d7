/*
 * Builds writer options that each change one field from its default, so a test case exercises a
 * single deviation.
 */
#include "support/rar_write_options.h"

RarWriteOptions WithBadFirstHeaderCrc() {
  RarWriteOptions options;
  options.breakFirstHeaderCrc = true;
  return options;
}

RarWriteOptions WithBadFirstDataCrc() {
  RarWriteOptions options;
  options.breakFirstDataCrc = true;
  return options;
}

// A size at or beyond the archive's length cuts nothing.
RarWriteOptions TruncatedAt(std::size_t size) {
  RarWriteOptions options;
  options.truncateAt = size;
  return options;
}

RarWriteOptions WithoutEndBlock() {
  RarWriteOptions options;
  options.endBlock = false;
  return options;
}
