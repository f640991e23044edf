// The single-instance guard's process list from Tool Help: processes are
// counted by their executable's file name, wherever it lies, case counting.
#include "app/startup_core.h"
#include "settings/data_files.h"
#include "settings/platform/windows/wide_text.h"
#include "tests/platform/windows/child_process.h"
#include "tests/support/temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace tavrik {
namespace {

constexpr DWORD kTimeoutMs = 10000;

long Count(const std::string& name) {
  const std::vector<std::string> running = RunningExecutableNames();
  return static_cast<long>(std::count(running.begin(), running.end(), name));
}

// Starts a copy of the test helper at `path` and waits until it runs.
std::unique_ptr<test::ChildProcess> StartCopy(const std::string& path) {
  auto child = std::make_unique<test::ChildProcess>(WideFromUtf8(path), L"wait");
  EXPECT_TRUE(child->Started()) << path;
  EXPECT_EQ(child->ReadLine(kTimeoutMs), "waiting") << path;
  return child;
}

TEST(WindowsProcessListTest, CopiesOfOneExecutableNameCountWherever) {
  // Names no other test runs: a random stem, with a Chinese part.
  const std::string name = "音效" + std::to_string(std::random_device{}()) + ".exe";
  const std::string first = test::MakeTempFolder("guard");
  const std::string second = test::MakeTempFolder("guard");
  const std::wstring helper = test::TestHelperPath();
  for (const std::string& copy : {first + "/" + name, second + "/" + name, second + "/X" + name}) {
    ASSERT_TRUE(CopyFileW(helper.c_str(), WideFromUtf8(copy).c_str(), TRUE)) << copy;
  }
  EXPECT_EQ(Count(name), 0);

  const auto one = StartCopy(first + "/" + name);
  EXPECT_EQ(Count(name), 1);
  EXPECT_FALSE(AnotherInstanceRuns(RunningExecutableNames(), name));

  // Another name is another program.
  const auto renamed = StartCopy(second + "/X" + name);
  EXPECT_FALSE(AnotherInstanceRuns(RunningExecutableNames(), name));

  // The same name in another folder is the same program.
  const auto two = StartCopy(second + "/" + name);
  EXPECT_EQ(Count(name), 2);
  EXPECT_TRUE(AnotherInstanceRuns(RunningExecutableNames(), name));

  ASSERT_TRUE(two->Finish(kTimeoutMs));
  EXPECT_FALSE(AnotherInstanceRuns(RunningExecutableNames(), name));
}

TEST(WindowsProcessListTest, ThisProcessIsListedUnderItsOwnName) {
  EXPECT_GE(Count(OwnExecutableName()), 1);
}

}  // namespace
}  // namespace tavrik
