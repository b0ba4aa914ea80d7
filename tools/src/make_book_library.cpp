// make-book-library folder text-file: a library of one book from a UTF-8 text, for measuring how
// a reader opens a long text: the catalogue folder/textsr.dbf and the disc folder/disc holding
// the text in code page 866 in a stored archive, cut at 16,777,215 bytes.
#include "support/one_book_library.h"
#include "support/recode.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTextLimit = 16'777'215;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-book-library folder text-file\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make-book-library: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<std::string> oem = Recode(utf8, "UTF-8", "CP866");
  if (!oem) {
    std::fprintf(stderr, "make-book-library: iconv knows no UTF-8 or CP866\n");
    return 1;
  }
  oem->resize(std::min(oem->size(), kTextLimit));
  try {
    WriteOneBookLibrary(argv[1], std::vector<std::uint8_t>(oem->begin(), oem->end()));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-book-library: %s\n", failure.what());
    return 1;
  }
  return 0;
}
