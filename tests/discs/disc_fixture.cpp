/*
 * Builds a sample disc as a folder in a temporary directory and turns it into ISO images on
 * request. The constructor collects the contents in one map and then writes them out, so tests can
 * compare what they read with that map. Images land beside the folder, so none becomes part of the
 * next.
 */
#include "discs/disc_fixture.h"

#include "support/disc_image_writer.h"

#include <fstream>
#include <iterator>
#include <random>

DiscFixture::DiscFixture(bool longNames) {
  folder = (dir.path() / "disc").string();
  // The fixed seed repeats the same contents in each run.
  std::mt19937 random(7);
  const auto bytes = [&random](std::size_t size) {
    std::string text(size, '\0');
    for (char& c : text) {
      c = static_cast<char>(random() & 0xFF);
    }
    return text;
  };
  files["LIBRARY.#01"] = "1\r\n";
  files["TEXTSR.DBF"] = bytes(70000);
  files["README"] = "no extension";
  files["RUSSIAN/HISTORY/BOOK1.RAR"] = bytes(300000);
  files["RUSSIAN/PROSE/BOOK2.RAR"] = bytes(5000);
  files["RUSSIAN/PROSE/EMPTY.RAR"] = "";
  for (int i = 0; i < 300; ++i) {
    // Adding 10000 pads the number: 7 gives 10007, then 0007, hence B0007.RAR.
    const std::string number = std::to_string(10000 + i).substr(1);
    files["RUSSIAN/HISTORY/B" + number + ".RAR"] = bytes(static_cast<std::size_t>(100 + i));
  }
  if (longNames) {
    files["RUSSIAN/PROSE/Long Book Name.rar"] = bytes(4000);
    files["RUSSIAN/PROSE/Книга.rar"] = bytes(3000);
  }
  for (const auto& [path, content] : files) {
    dir.write("disc/" + path, content);
  }
}

std::string DiscFixture::image(const std::string& name, const std::vector<std::string>& options,
                               std::string& error) const {
  const std::string path = dir.file(name);
  return MakeIsoImage(folder, path, options, error) ? path : std::string();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
