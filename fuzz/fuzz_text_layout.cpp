// Paragraph detection and reflow on arbitrary bytes: the first byte picks the code page. Every
// character of the file must be shown exactly once and in order, what is left out only line ends,
// indents, trailing blanks and the hyphens that joins drop; every shown character maps back to
// its offset. The file's own layout must hold the same, and a layout made in small pieces at once
// must be the one made in one.
#include "reading/text_layout.h"
#include "support/layout_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TextCodePage page = size > 0 ? static_cast<TextCodePage>(data[0] % kTextCodePages) : TextCodePage::Dos866;
  const std::string_view text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  const TextLayout whole = LayOutText(text, page, SIZE_MAX);
  if (!SameLayout(whole, LayOutText(text, page, 64))) {
    std::fprintf(stderr, "the layout in pieces differs\n");
    std::abort();
  }
  for (const TextLayout& layout : {whole, AsInFileLayout(text)}) {
    const std::string fault = LayoutRoundTripFault(layout);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s\n", fault.c_str());
      std::abort();
    }
  }
  return 0;
}
