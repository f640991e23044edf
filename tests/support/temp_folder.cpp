#include "tests/support/temp_folder.h"

#include "settings/data_files.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <vector>

namespace tavrik::test {

namespace {

// The folders this process made, removed when it ends. Made at the first
// MakeTempFolder, after Google Test's own state, so it goes before that.
class MadeFolders {
public:
  ~MadeFolders() {
    if (testing::UnitTest::GetInstance()->Failed()) {
      return;
    }
    for (const std::string& folder : m_folders) {
      RemoveFolder(folder);
    }
  }

  void Add(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back(folder);
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_folders;
};

}  // namespace

std::string MakeTempFolder(const std::string& stem) {
  static MadeFolders made;
  // Test processes run side by side: a random name, made only if it is new.
  static std::mt19937_64 random{std::random_device{}()};
  const std::string base = testing::TempDir();
  const std::string separator = base.empty() || base.back() == '/' || base.back() == '\\' ? "" : "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    const std::string folder = base + separator + stem + suffix;
    if (MakeFolder(folder)) {
      made.Add(folder);
      return folder;
    }
  }
  return {};
}

void RemoveFolder(const std::string& path) {
  namespace fs = std::filesystem;
  // Tests leave read-only files and folders behind; make them removable.
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(FsPath(path), error)) {
    if (!entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                      error);
      if (entry.is_directory()) {
        fs::permissions(entry.path(), fs::perms::owner_exec, fs::perm_options::add, error);
      }
    }
  }
  fs::remove_all(FsPath(path), error);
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
