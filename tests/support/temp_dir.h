#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string file(std::string_view name) const { return (m_path / name).string(); }
  // Writes bytes to a file below the folder, creating the folders on the way.
  std::string write(std::string_view relativePath, std::string_view bytes) const;
  std::string write(std::string_view relativePath, const std::vector<unsigned char>& bytes) const;

 private:
  std::filesystem::path m_path;
};

// Where the real RAR archives lie, or empty when that folder is absent.
std::filesystem::path RarFixtureFolder();
