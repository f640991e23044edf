// The single-instance guard on Windows: the lock named after the executable,
// and the process list from Tool Help, where processes are counted by their
// executable's file name, wherever it lies, case counting.
#include "app/startup_core.h"
#include "settings/data_files.h"
#include "settings/platform/windows/wide_text.h"
#include "tests/platform/windows/child_process.h"
#include "tests/support/temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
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

// The lock as another board takes it: this test program started again, with
// only the test below, which takes the lock named in its environment, says
// what it got and keeps it until its input closes.
constexpr wchar_t kLockNameVariable[] = L"TAVRIK_TEST_LOCK_NAME";

TEST(WindowsInstanceLockTest, DISABLED_AnotherBoardTakesTheLock) {
  wchar_t name[512];
  const DWORD length = GetEnvironmentVariableW(kLockNameVariable, name, 512);
  ASSERT_GT(length, 0u);
  const InstanceLock lock = LockInstance(Utf8FromWide(std::wstring_view(name, length)));
  std::printf("lock %s\n", lock == InstanceLock::Held            ? "held"
                           : lock == InstanceLock::HeldElsewhere ? "held elsewhere"
                                                                 : "unavailable");
  std::fflush(stdout);
  char buffer[64];
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) && count > 0) {
  }
}

// What another board named `name` gets when it takes the lock now; the board
// keeps running (and holding what it got) while `board` lives.
std::string LockOfAnotherBoard(const std::string& name, std::unique_ptr<test::ChildProcess>& board) {
  SetEnvironmentVariableW(kLockNameVariable, WideFromUtf8(name).c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  board = std::make_unique<test::ChildProcess>(
      self,
      L"--gtest_also_run_disabled_tests "
      L"--gtest_filter=WindowsInstanceLockTest.DISABLED_AnotherBoardTakesTheLock");
  // GoogleTest's own lines come first.
  for (int lines = 0; lines < 20; ++lines) {
    const std::string line = board->ReadLine(kTimeoutMs);
    if (line.starts_with("lock ")) {
      return line.substr(5);
    }
  }
  return "(no answer)";
}

TEST(WindowsInstanceLockTest, OneBoardOfANameHoldsTheLockWhereverItLies) {
  const std::string name = "音效" + std::to_string(std::random_device{}()) + ".exe";
  std::unique_ptr<test::ChildProcess> first, second, renamed, otherCase, third;
  EXPECT_EQ(LockOfAnotherBoard(name, first), "held");
  EXPECT_EQ(LockOfAnotherBoard(name, second), "held elsewhere");
  EXPECT_EQ(LockOfAnotherBoard("X" + name, renamed), "held") << "another name is another program";
  EXPECT_EQ(LockOfAnotherBoard(name.substr(0, name.size() - 3) + "EXE", otherCase), "held") << "case counts";
  EXPECT_EQ(LockInstance(name), InstanceLock::HeldElsewhere);
  // A board that ends lets the lock go, however it ends.
  ASSERT_TRUE(first->Finish(kTimeoutMs));
  EXPECT_EQ(LockOfAnotherBoard(name, third), "held");
  ASSERT_TRUE(third->Finish(kTimeoutMs));
  EXPECT_EQ(LockInstance(name), InstanceLock::Held);
  EXPECT_EQ(LockInstance(name), InstanceLock::Held) << "held until this process ends";
  EXPECT_FALSE(AnotherBoardRuns(name));
}

}  // namespace
}  // namespace tavrik
