#pragma once

#include <cstdint>
#include <string_view>

// Where a list's cell texts come from. An item is named by the order in which it was added
// (0, 1, ...), whatever row it stands in after a sort. Texts are code page 1251 and must stay
// valid while the item exists.
class ListTextSource {
 public:
  virtual ~ListTextSource() = default;
  virtual std::string_view cellText(std::int32_t item, int column) const = 0;
};
