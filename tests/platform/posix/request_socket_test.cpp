// The board's request socket on Linux: its folder and file rights, and a
// process of another user turned away (as root, through a child that becomes
// another user; skipped otherwise).
#include "app/request_socket.h"
#include "tests/support/temp_folder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, static_cast<int>(timeout.count())) == 1;
}

class RequestSocketTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    m_previous = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    m_runtime = test::MakeTempFolder("runtime");
    ::chmod(m_runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
  }

  void TearDown() override {
    if (m_previous) {
      ::setenv("XDG_RUNTIME_DIR", m_previous->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

  std::optional<std::string> m_previous;
  std::string m_runtime;
};

TEST_F(RequestSocketTest, TheFolderAndTheSocketAreTheOwnersAlone) {
  // A folder left with wider rights is narrowed.
  const std::string folder = m_runtime + "/tavrik";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const std::string path = RequestSocketPath("Tavrik-test");
  EXPECT_EQ(path, folder + "/Tavrik-test.socket");
  EXPECT_EQ(ModeOf(folder) & 07777, 0700u);

  const int listener = ListenForRequests(path);
  ASSERT_GE(listener, 0);
  EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
  EXPECT_EQ(ModeOf(path) & 07777, 0600u);
  CloseRequestHandle(listener);

  // What a killed board left is replaced; a file that is no socket is not.
  const int again = ListenForRequests(path);
  EXPECT_GE(again, 0);
  CloseRequestHandle(again);
  const std::string file = folder + "/Tavrik-file.socket";
  std::ofstream(file) << "mine";
  EXPECT_EQ(ListenForRequests(file), -1);
  std::string kept;
  std::ifstream(file) >> kept;
  EXPECT_EQ(kept, "mine");
}

TEST_F(RequestSocketTest, AnotherUserIsTurnedAwayAndItsFolderIsNotUsed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run a process as another user";
  }
  // A folder the other user can reach, so that only the peer check stands
  // between it and the board.
  char shared[] = "/tmp/tavrik-peer-XXXXXX";
  ASSERT_NE(::mkdtemp(shared), nullptr);
  ::chmod(shared, 0755);
  const std::string path = std::string(shared) + "/board.socket";
  const int listener = ListenForRequests(path);
  ASSERT_GE(listener, 0);
  ::chmod(path.c_str(), 0666);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) {
      ::_exit(10);
    }
    // The client's own check: a socket of another user is not trusted.
    const BoardCall call = CallBoard(path, "status", 2s);
    if (call.state != BoardCall::State::Failed || call.text.find("another user") == std::string::npos) {
      ::_exit(11);
    }
    // The board's check: a line written anyway is never answered.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::_exit(12);
    }
    // The board may close before the line goes out: no SIGPIPE for that.
    (void)!::send(fd, "status\n", 7, MSG_NOSIGNAL);
    char reply[64];
    const ssize_t got = ::read(fd, reply, sizeof(reply));
    ::_exit(got <= 0 ? 0 : 13);  // closed unanswered: an end, or a reset for the unread line
  }
  // The child's connections arrive; none is handed on.
  int accepted = 0;
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    if (WaitReadable(listener, 50ms) && AcceptRequestClient(listener) >= 0) {
      ++accepted;
    }
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_EQ(ended, child) << "the child did not end";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user; 11: the client trusted it; 13: the board answered";
  EXPECT_EQ(accepted, 0);
  CloseRequestHandle(listener);
  std::filesystem::remove_all(shared);

  // A runtime folder of the board's that another user owns is not used.
  const std::string folder = m_runtime + "/tavrik";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherGroup), 0);
  EXPECT_EQ(RequestSocketPath("Tavrik-test"), "");
  EXPECT_EQ(CallBoard(RequestSocketPath("Tavrik-test"), "status", 1s).state, BoardCall::State::NoBoard);
}

}  // namespace
}  // namespace tavrik
