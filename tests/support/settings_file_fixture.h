#pragma once

#include "settings/data_files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::test {

// Each test gets a folder of its own for settings files, removed afterwards.
class SettingsFileTest : public testing::Test {
protected:
  void SetUp() override {
    m_folder = MakeTempFolder("tavrik-settings-");
    ASSERT_FALSE(m_folder.empty());
  }

  void TearDown() override { RemoveFolder(m_folder); }

  std::string Path(std::string_view name) const { return m_folder + "/" + std::string(name); }

  static void Put(const std::string& path, std::string_view bytes) {
    ASSERT_TRUE(PutFile(path, bytes)) << path;
  }

  static std::string Get(const std::string& path) { return FileContent(path); }

  // Names of everything in the test folder, to spot stray temporary files.
  std::vector<std::string> Entries() const { return EntriesOf(m_folder); }

  static std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder))) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_folder;
};

}  // namespace tavrik::test
