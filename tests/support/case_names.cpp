/*
 * Works byte by byte; a multi-byte UTF-8 letter passes whole, its bytes all being 0x80 or above.
 * "a-b c" becomes "ax2Db_c".
 */
#include "support/case_names.h"

#include <cstdio>

std::string CaseText(std::string_view text) {
  if (text.empty()) {
    return "empty";
  }
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte >= 0x80) {
      name.push_back(c);
    } else if (byte == ' ') {
      name.push_back('_');
    } else {
      // Room for x, two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", byte);
      name += hex;
    }
  }
  return name;
}
