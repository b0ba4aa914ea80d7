/*
 * Makes a temporary folder for a test, writes files below it and removes it at the end of the
 * object's life. It also finds the folder of RAR fixtures through an environment variable.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pagorin-test-XXXXXX").string();
  // mkdtemp replaces the X's within the string itself, so `pattern` holds the real folder name
  // only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  m_path = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing, and an
  // exception leaving a destructor would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::write(std::string_view relativePath, std::string_view bytes) const {
  const std::filesystem::path target = m_path / relativePath;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return target.string();
}

std::string TempDir::write(std::string_view relativePath, const std::vector<unsigned char>& bytes) const {
  return write(relativePath,
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path RarFixtureFolder() {
  const char* configured = std::getenv("PAGORIN_RAR_FIXTURES");
  std::filesystem::path folder = configured != nullptr ? configured : "";
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    return {};
  }
  return folder;
}
