// The single-instance lock where POSIX processes take it: boards started at
// the same moment, a holder killed, a copy under another name.
#include "app/startup_core.h"
#include "tests/support/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace tavrik {
namespace {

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
TEST(StartupCorePosixTest, OneOfTwoBoardsStartedTogetherHoldsTheLock) {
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
