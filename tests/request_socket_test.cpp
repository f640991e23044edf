// The board's request socket on this platform's back-end (a Unix socket, a
// named pipe): a line sent by the command line reaches the board and its
// reply comes back, no board and a silent board are told apart, and a line
// longer than a request may hold is cut. The board's side is served here the
// way the board serves it: without waiting on any handle.
#include "app/request_socket.h"
#include "control/board_request.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// A board name of this process's own: ctest runs each test as a process of
// its own, side by side, and a pipe's name is the whole machine's.
std::string OwnName() {
  static const std::string name = "Tavrik-socket-test-" + std::to_string(std::random_device()());
  return name;
}

class RequestChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
#ifndef _WIN32
    // A runtime folder of the test's own.
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    m_previous = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    const std::string runtime = test::MakeTempFolder("runtime");
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
#endif
    m_path = RequestSocketPath(OwnName());
    ASSERT_FALSE(m_path.empty());
  }

  void TearDown() override {
#ifndef _WIN32
    if (m_previous) {
      ::setenv("XDG_RUNTIME_DIR", m_previous->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
#endif
  }

  // The board's side of one request: takes the client, reads its line as it
  // comes, answers. Every call returns at once; the loop looks again.
  static std::string ServeOne(int listener, std::string_view reply) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int connection = -1;
    while ((connection = AcceptRequestClient(listener)) < 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_GE(connection, 0) << "no client came";
    std::string line;
    RequestRead read = RequestRead::Waiting;
    while ((read = ReadRequest(connection, line)) == RequestRead::Waiting &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(read, RequestRead::Line);
    AnswerRequest(connection, reply);
    return line;
  }

  std::optional<std::string> m_previous;
  std::string m_path;
};

TEST_F(RequestChannelTest, ALineReachesTheBoardAndItsReplyComesBack) {
  struct Case {
    const char* what;
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {"a request", "play 3", "ok\nbody\n"},
      {"an empty reply", "stop", ""},
      // More than one read on either side.
      {"a long reply", "status --json", "ok\n" + std::string(20000, 'x') + "\n"},
      {"text beyond ASCII", "play 1", "ok\n\xe4\xb8\xbb\xe6\x8c\x81\n"},
  };
  const int listener = ListenForRequests(m_path);
  ASSERT_GE(listener, 0);
  for (const Case& c : cases) {
    BoardCall call;
    std::thread client([&] { call = CallBoard(m_path, c.line, 5s); });
    const std::string line = ServeOne(listener, c.reply);
    client.join();
    EXPECT_EQ(line, c.line + "\n") << c.what;
    EXPECT_EQ(call.state, BoardCall::State::Answered) << c.what << ": " << call.text;
    EXPECT_EQ(call.text, c.reply) << c.what;
  }
  CloseRequestHandle(listener);
}

TEST_F(RequestChannelTest, ALineLongerThanARequestMayHoldIsCut) {
  const int listener = ListenForRequests(m_path);
  ASSERT_GE(listener, 0);
  const std::string endless(16 * kMaximumRequestLine, 'p');
  BoardCall call;
  std::thread client([&] { call = CallBoard(m_path, endless, 5s); });
  const std::string line = ServeOne(listener, "too long\n");
  client.join();
  // The board stops reading once it has more than a request may hold: it
  // neither waits for the end nor takes everything that was sent.
  EXPECT_GT(line.size(), kMaximumRequestLine);
  EXPECT_LT(line.size(), endless.size());
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(call.state, BoardCall::State::Answered) << call.text;
  EXPECT_EQ(call.text, "too long\n");
  CloseRequestHandle(listener);
}

TEST_F(RequestChannelTest, ClientsThatCallAtOnceAreAllAnswered) {
  // More clients than the board has waiting for them: the later ones wait
  // their turn within their timeout.
  const int listener = ListenForRequests(m_path);
  ASSERT_GE(listener, 0);
  constexpr int kClients = 3;
  BoardCall calls[kClients];
  std::thread clients[kClients];
  for (int i = 0; i < kClients; ++i) {
    clients[i] = std::thread([&, i] { calls[i] = CallBoard(m_path, "play " + std::to_string(i + 1), 5s); });
  }
  std::vector<std::string> lines;
  for (int i = 0; i < kClients; ++i) {
    lines.push_back(ServeOne(listener, "ok\n"));
  }
  for (std::thread& client : clients) {
    client.join();
  }
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(calls[i].state, BoardCall::State::Answered) << i << ": " << calls[i].text;
    EXPECT_EQ(calls[i].text, "ok\n");
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"play 1\n", "play 2\n", "play 3\n"}));
  CloseRequestHandle(listener);
}

TEST_F(RequestChannelTest, NoBoardAndASilentBoardAreToldApart) {
  EXPECT_EQ(CallBoard(m_path, "status", 1s).state, BoardCall::State::NoBoard) << "nothing listens";
  EXPECT_EQ(CallBoard("", "status", 1s).state, BoardCall::State::NoBoard) << "no place to listen";

  // A board that takes nothing is not waited for beyond the timeout.
  const int listener = ListenForRequests(m_path);
  ASSERT_GE(listener, 0);
  const auto start = std::chrono::steady_clock::now();
  const BoardCall silent = CallBoard(m_path, "status", 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(silent.state, BoardCall::State::Failed);
  EXPECT_EQ(silent.text, "the board did not answer");
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 3s);

  // A board that has gone (killed; on Linux its file left behind).
  CloseRequestHandle(listener);
  EXPECT_EQ(CallBoard(m_path, "status", 1s).state, BoardCall::State::NoBoard);
}

}  // namespace
}  // namespace tavrik
