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
  EXPECT_TRUE(child->Started()) << path << ": error " << child->StartError();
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
// what it got and keeps it until its input closes. Given a start event too,
// it first says "ready" and takes the lock only once the event is set.
constexpr wchar_t kLockNameVariable[] = L"TAVRIK_TEST_LOCK_NAME";
constexpr wchar_t kStartEventVariable[] = L"TAVRIK_TEST_LOCK_START";

std::wstring Variable(const wchar_t* variable) {
  wchar_t value[512];
  const DWORD length = GetEnvironmentVariableW(variable, value, 512);
  return length > 0 && length < 512 ? std::wstring(value, length) : std::wstring();
}

TEST(WindowsInstanceLockTest, DISABLED_AnotherBoardTakesTheLock) {
  const std::wstring name = Variable(kLockNameVariable);
  ASSERT_FALSE(name.empty());
  if (const std::wstring start = Variable(kStartEventVariable); !start.empty()) {
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, start.c_str());
    ASSERT_NE(event, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    ASSERT_EQ(WaitForSingleObject(event, kTimeoutMs), WAIT_OBJECT_0);
    CloseHandle(event);
  }
  const InstanceLock lock = LockInstance(Utf8FromWide(name));
  std::printf("lock %s\n", lock == InstanceLock::Held            ? "held"
                           : lock == InstanceLock::HeldElsewhere ? "held elsewhere"
                                                                 : "unavailable");
  std::fflush(stdout);
  char buffer[64];
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) && count > 0) {
  }
}

// Starts another board named `name`, waiting for the event `start` when one
// is named.
std::unique_ptr<test::ChildProcess> StartBoard(const std::string& name, const std::wstring& start = {}) {
  SetEnvironmentVariableW(kLockNameVariable, WideFromUtf8(name).c_str());
  SetEnvironmentVariableW(kStartEventVariable, start.empty() ? nullptr : start.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::make_unique<test::ChildProcess>(
      self,
      L"--gtest_also_run_disabled_tests "
      L"--gtest_filter=WindowsInstanceLockTest.DISABLED_AnotherBoardTakesTheLock");
}

// The rest of the first line of `board` that starts with `prefix` (GoogleTest's
// own lines come first).
std::string LineAfter(test::ChildProcess& board, const std::string& prefix) {
  if (!board.Started()) {
    return "(not started: error " + std::to_string(board.StartError()) + ")";
  }
  for (int lines = 0; lines < 20; ++lines) {
    const std::string line = board.ReadLine(kTimeoutMs);
    if (line.starts_with(prefix)) {
      return line.substr(prefix.size());
    }
  }
  return "(no answer)";
}

// What another board named `name` gets when it takes the lock now; the board
// keeps running (and holding what it got) while `board` lives.
std::string LockOfAnotherBoard(const std::string& name, std::unique_ptr<test::ChildProcess>& board) {
  board = StartBoard(name);
  return LineAfter(*board, "lock ");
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

// Boards started at the same moment: exactly one holds the lock. Killed,
// the holder leaves it to the next board, since the one refused holds
// nothing. Ten rounds, as each starts three processes under Wine.
TEST(WindowsInstanceLockTest, OneOfTwoBoardsStartedTogetherHoldsTheLock) {
  const std::string name = "音效" + std::to_string(std::random_device{}()) + ".exe";
  const std::wstring go = L"Local\\Tavrik.test.start." + std::to_wstring(GetCurrentProcessId());
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const HANDLE start = CreateEventW(nullptr, TRUE, FALSE, go.c_str());  // set once, for both
    ASSERT_NE(start, nullptr);
    std::unique_ptr<test::ChildProcess> boards[] = {StartBoard(name, go), StartBoard(name, go)};
    for (const auto& board : boards) {
      ASSERT_EQ(LineAfter(*board, "ready"), "");
    }
    ASSERT_TRUE(SetEvent(start));
    const std::string answers[] = {LineAfter(*boards[0], "lock "), LineAfter(*boards[1], "lock ")};
    const bool firstHolds = answers[0] == "held" && answers[1] == "held elsewhere";
    const bool secondHolds = answers[0] == "held elsewhere" && answers[1] == "held";
    EXPECT_TRUE(firstHolds || secondHolds) << answers[0] << " / " << answers[1];

    if (firstHolds || secondHolds) {
      ASSERT_TRUE(boards[firstHolds ? 0 : 1]->Kill(kTimeoutMs));
      std::unique_ptr<test::ChildProcess> next;
      EXPECT_EQ(LockOfAnotherBoard(name, next), "held");
      ASSERT_TRUE(next->Kill(kTimeoutMs));
    }
    CloseHandle(start);
  }
  SetEnvironmentVariableW(kStartEventVariable, nullptr);
}

}  // namespace
}  // namespace tavrik
