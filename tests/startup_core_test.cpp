// Start-up rules without a window: slot paths moved into this installation,
// the count of running boards and the single-instance lock.
#include "app/startup_core.h"
#include "settings/data_files.h"
#include "settings/ini_file.h"
#include "tests/support/sound_fixtures.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tavrik {
namespace {

TEST(StartupCoreTest, StoredPathsAreMovedIntoThisSoundFolder) {
  struct Case {
    const char* stored;
    const char* rerooted;  // after "/opt/board"
  };
  const Case cases[] = {
      {"C:\\Program Files\\音效\\mp3\\掌声.mp3", "/opt/board/mp3/掌声.mp3"},  // written on Windows
      {"/home/old/board/mp3/boom.mp3", "/opt/board/mp3/boom.mp3"},            // another installation
      {"D:\\mixed/dir\\a b.mp3", "/opt/board/mp3/a b.mp3"},                   // the last of either counts
      {"plain.mp3", "/opt/board/mp3/plain.mp3"},                              // no separator: whole name
      {"C:\\sounds\\", "/opt/board/mp3/"},                                    // ends in a separator
      {"", "/opt/board/mp3/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RerootedSlotPath("/opt/board", c.stored), c.rerooted) << c.stored;
  }
}

TEST(StartupCoreTest, RerootingWritesKeysOneToSixtyOne) {
  const std::string run = test::MakeTempFolder("reroot");
  ASSERT_EQ(mkdir((run + "/data").c_str(), 0755), 0);
  const std::string file = run + std::string(kPathsFile);
  // A path file from the Windows version: GBK, CRLF, backslashes.
  std::ofstream(file, std::ios::binary)
      << "[\xC5\xE4\xD6\xC3]\r\n3=E:\\\xD2\xF4\xD0\xA7\\mp3\\\xB9\xC4\xD5\xC6.mp3\r\n";
  RerootSlotPaths(run);
  EXPECT_EQ(ReadSetting(file, "配置", "3"), run + "/mp3/鼓掌.mp3");
  EXPECT_EQ(ReadSetting(file, "配置", "1"), run + "/mp3/");
  EXPECT_EQ(ReadSetting(file, "配置", "61"), run + "/mp3/");
  EXPECT_EQ(ReadSetting(file, "配置", "62", "absent"), "absent");
}

TEST(StartupCoreTest, AnotherInstanceIsTheSameExecutableNameTwice) {
  struct Case {
    std::vector<std::string> running;
    bool another;
  };
  const Case cases[] = {
      {{"systemd", "Tavrik", "bash"}, false}, {{"Tavrik", "bash", "Tavrik"}, true},
      {{"Tavrik", "tavrik"}, false},       // case counts
      {{"Tavrik", "Tavrik-copy"}, false},  // another name is another program
      {{"Tavrik", "Tavrik", "Tavrik"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnotherInstanceRuns(c.running, "Tavrik"), c.another);
  }
}

TEST(StartupCoreTest, ProcessListHoldsThisProcess) {
  const std::string own = OwnExecutableName();
  EXPECT_EQ(own, "startup_core_test");
  const auto running = RunningExecutableNames();
  // Other cases of this suite may run beside this one.
  EXPECT_GE(std::count(running.begin(), running.end(), own), 1);
}

// A child that takes the lock of `name` once `start` can be read, reports
// what it got on `answer` and then sleeps, holding whatever it took, until
// it is killed.
pid_t LockingChild(const std::string& name, int start, int answer) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    char go = 0;
    if (::read(start, &go, 1) != 1) {
      ::_exit(1);
    }
    const char got = static_cast<char>('0' + static_cast<int>(LockInstance(name)));
    if (::write(answer, &got, 1) != 1) {
      ::_exit(1);
    }
    ::pause();
    ::_exit(0);
  }
  return pid;
}

// The boards that start together must not both win; the lock goes with the
// process that held it, however it ends; another name is another program.
TEST(StartupCoreTest, OneOfTwoBoardsStartedTogetherHoldsTheLock) {
  const std::string runtime = test::MakeTempFolder("runtime");
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1), 0);
  const std::string name = "Tavrik-lock-" + std::to_string(::getpid());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    int start[2];
    int answer[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t first = LockingChild(name, start[0], answer[1]);
    const pid_t second = LockingChild(name, start[0], answer[1]);
    ASSERT_EQ(::write(start[1], "gg", 2), 2);  // both go at once
    char got[2] = {};
    ASSERT_EQ(::read(answer[0], &got[0], 1), 1);
    ASSERT_EQ(::read(answer[0], &got[1], 1), 1);
    const std::string held(1, static_cast<char>('0' + static_cast<int>(InstanceLock::Held)));
    const std::string elsewhere(1, static_cast<char>('0' + static_cast<int>(InstanceLock::HeldElsewhere)));
    const std::string answers = std::string(got, 2);
    EXPECT_TRUE(answers == held + elsewhere || answers == elsewhere + held) << answers;

    // Killed, the holder leaves the lock to the next start.
    ::kill(first, SIGKILL);
    ::kill(second, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ::waitpid(second, nullptr, 0);
    const pid_t next = LockingChild(name, start[0], answer[1]);
    ASSERT_EQ(::write(start[1], "g", 1), 1);
    ASSERT_EQ(::read(answer[0], &got[0], 1), 1);
    EXPECT_EQ(got[0], held[0]);
    // A copy under another name is another program.
    const pid_t other = LockingChild(name + "-copy", start[0], answer[1]);
    ASSERT_EQ(::write(start[1], "g", 1), 1);
    ASSERT_EQ(::read(answer[0], &got[0], 1), 1);
    EXPECT_EQ(got[0], held[0]);
    ::kill(next, SIGKILL);
    ::kill(other, SIGKILL);
    ::waitpid(next, nullptr, 0);
    ::waitpid(other, nullptr, 0);
    for (const int fd : {start[0], start[1], answer[0], answer[1]}) {
      ::close(fd);
    }
  }
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tavrik
