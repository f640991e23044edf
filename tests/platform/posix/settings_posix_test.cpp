// The settings writer over POSIX: permission bits, owners, symbolic links
// and a file system that fills up.
#include "settings/data_files.h"
#include "settings/ini_file.h"
#include "tests/support/settings_file_fixture.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

namespace fs = std::filesystem;
using test::SettingsFileTest;

TEST_F(SettingsFileTest, ReadOnlyFolderFailsAndKeepsFile) {
  const std::string data = Path("data");
  ASSERT_TRUE(fs::create_directory(FsPath(data)));
  const std::string file = data + "/配置.ini";
  Put(file, "[s]\nk=1\n");
  ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
  const std::string probe = data + "/probe";
  if (std::ofstream(probe).good()) {
    ::unlink(probe.c_str());
    GTEST_SKIP() << "permission bits do not stop this user from writing";
  }
  EXPECT_FALSE(WriteSetting(file, "s", "k", "2"));
  EXPECT_EQ(Get(file), "[s]\nk=1\n");
  EXPECT_EQ(ReadSetting(file, "s", "k"), "1");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FsPath(data))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 1u);
}

TEST_F(SettingsFileTest, ReadOnlyFileFailsAndKeepsFile) {
  const std::string file = Path("locked.ini");
  Put(file, "[s]\nk=1\n");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  if (::access(file.c_str(), W_OK) == 0) {
    GTEST_SKIP() << "permission bits do not stop this user from writing";
  }
  EXPECT_FALSE(WriteSetting(file, "s", "k", "2"));
  EXPECT_EQ(Get(file), "[s]\nk=1\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"locked.ini"});
}

TEST_F(SettingsFileTest, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
  const std::string file = Path("full.ini");
  Put(file, "[s]\nk=1\n");
  // A file size limit makes writing the new content fail even for root.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteSetting(file, "s", "k", std::string(1000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(Get(file), "[s]\nk=1\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"full.ini"});
}

TEST_F(SettingsFileTest, WriteKeepsPermissions) {
  struct Case {
    const char* label;
    bool existing;
    mode_t mode;
    mode_t expected;
  };
  const Case cases[] = {
      {"private file", true, 0600, 0600},
      {"shared file", true, 0664, 0664},
      {"new file", false, 0, 0644},
  };
  for (const Case& c : cases) {
    const std::string file = Path("mode.ini");
    fs::remove(FsPath(file));
    if (c.existing) {
      Put(file, "[s]\nk=1\n");
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    ASSERT_TRUE(WriteSetting(file, "s", "k", "2")) << c.label;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected) << c.label;
  }
}

TEST_F(SettingsFileTest, WriteThroughSymlinkUpdatesTarget) {
  ASSERT_TRUE(fs::create_directory(FsPath(Path("real"))));
  const std::string target = Path("real/配置.ini");
  Put(target, "[s]\nk=1\n");
  const std::string link = Path("link.ini");
  ASSERT_EQ(::symlink("real/配置.ini", link.c_str()), 0);  // relative to the link's folder

  ASSERT_TRUE(WriteSetting(link, "s", "k", "2"));
  EXPECT_TRUE(fs::is_symlink(FsPath(link)));
  EXPECT_EQ(Get(target), "[s]\nk=2\n");
  EXPECT_EQ(ReadSetting(link, "s", "k"), "2");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.ini", "real"}));
  EXPECT_EQ(fs::directory_iterator(FsPath(Path("real")))->path().filename().string(), "配置.ini");
}

}  // namespace
}  // namespace tavrik
