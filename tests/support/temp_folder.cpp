#include "tests/support/temp_folder.h"

#include "settings/data_files.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace tavrik::test {

std::string MakeTempFolder(const std::string& stem) {
  // Test processes run side by side: a random name, made only if it is new.
  static std::mt19937_64 random{std::random_device{}()};
  const std::string base = testing::TempDir();
  const std::string separator = base.empty() || base.back() == '/' || base.back() == '\\' ? "" : "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    const std::string folder = base + separator + stem + suffix;
    if (MakeFolder(folder)) {
      return folder;
    }
  }
  return {};
}

bool MakeFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::create_directory(FsPath(path), error);
}

bool PutFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

std::string FileContent(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tavrik::test
