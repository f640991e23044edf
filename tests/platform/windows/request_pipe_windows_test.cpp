// The request pipe on Windows: its name is this user's, this session's and
// the board's, its
// rights this user's alone, a second board cannot listen on it, and its
// events tell the board when there is something to take.
#include "app/request_socket.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// A board name of this process's own: ctest runs each test as a process of
// its own, side by side, and a pipe's name is the whole machine's.
const std::string kOwnName = "Tavrik-pipe-test-" + std::to_string(GetCurrentProcessId());

std::string OwnSidText() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  char* text = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text));
  std::string result(text);
  LocalFree(text);
  return result;
}

TEST(RequestPipeTest, TheNameIsThisUsersAndTheBoards) {
  const std::string path = RequestSocketPath(kOwnName);
  const std::string sid = OwnSidText();
  ASSERT_EQ(sid.rfind("S-1-", 0), 0u) << sid;
  DWORD session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
  EXPECT_EQ(path, "\\\\.\\pipe\\Tavrik.requests." + sid + "." + std::to_string(session) + "." + kOwnName);
  EXPECT_NE(RequestSocketPath("Other.exe"), path) << "another executable, another board";
  EXPECT_EQ(RequestSocketPath(""), "");
}

TEST(RequestPipeTest, ASecondBoardCannotListenOnTheName) {
  const std::string path = RequestSocketPath(kOwnName);
  const int first = ListenForRequests(path);
  ASSERT_GE(first, 0);
  EXPECT_EQ(ListenForRequests(path), -1) << "the name is held";
  // The first still serves after the refused one.
  BoardCall call;
  std::thread client([&] { call = CallBoard(path, "status", 5s); });
  int connection = -1;
  ASSERT_EQ(WaitForSingleObject(RequestEvent(first), 5000), WAIT_OBJECT_0);
  connection = AcceptRequestClient(first);
  ASSERT_GE(connection, 0);
  EXPECT_TRUE(PeerIsThisUser(connection));
  std::string line;
  while (ReadRequest(connection, line) == RequestRead::Waiting) {
    ASSERT_EQ(WaitForSingleObject(RequestEvent(connection), 5000), WAIT_OBJECT_0);
  }
  AnswerRequest(connection, "ok\n");
  client.join();
  EXPECT_EQ(line, "status\n");
  EXPECT_EQ(call.state, BoardCall::State::Answered) << call.text;
  CloseRequestHandle(first);

  // Gone with its board: the next board listens there.
  const int next = ListenForRequests(path);
  EXPECT_GE(next, 0);
  CloseRequestHandle(next);
}

TEST(RequestPipeTest, TheEventsAreSetOnlyWhenThereIsSomethingToTake) {
  const std::string path = RequestSocketPath(kOwnName);
  const int listener = ListenForRequests(path);
  ASSERT_GE(listener, 0);
  const HANDLE waiting = RequestEvent(listener);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(WaitForSingleObject(waiting, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "nobody came yet";
  EXPECT_EQ(AcceptRequestClient(listener), -1);

  // A client that connects and writes its line in two parts.
  const std::wstring name(path.begin(), path.end());
  const HANDLE client =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(waiting, 5000), WAIT_OBJECT_0);
  const int connection = AcceptRequestClient(listener);
  ASSERT_GE(connection, 0);
  EXPECT_EQ(WaitForSingleObject(waiting, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the listener waits again";
  const HANDLE readable = RequestEvent(connection);
  EXPECT_EQ(WaitForSingleObject(readable, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "nothing written yet";
  std::string line;
  EXPECT_EQ(ReadRequest(connection, line), RequestRead::Waiting);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(client, "pla", 3, &written, nullptr));
  ASSERT_EQ(WaitForSingleObject(readable, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ReadRequest(connection, line), RequestRead::Waiting);
  EXPECT_EQ(line, "pla");
  ASSERT_TRUE(WriteFile(client, "y 2\n", 4, &written, nullptr));
  ASSERT_EQ(WaitForSingleObject(readable, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ReadRequest(connection, line), RequestRead::Line);
  EXPECT_EQ(line, "play 2\n");

  // The reply stays readable after the board has closed its end.
  AnswerRequest(connection, "ok\n");
  char reply[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(client, reply, sizeof(reply), &got, nullptr)) << GetLastError();
  EXPECT_EQ(std::string(reply, got), "ok\n");
  EXPECT_FALSE(ReadFile(client, reply, sizeof(reply), &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(client);
  CloseRequestHandle(listener);
}

TEST(RequestPipeTest, AClientThatLeavesAtOnceDoesNotStopTheBoard) {
  const std::string path = RequestSocketPath(kOwnName);
  const int listener = ListenForRequests(path);
  ASSERT_GE(listener, 0);
  const std::wstring name(path.begin(), path.end());
  const HANDLE gone =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(gone, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(gone);
  BoardCall call;
  std::thread client([&] { call = CallBoard(path, "hide", 5s); });
  // The one that left reads as closed; the next is served.
  std::string line;
  for (int turn = 0; turn < 2 && line.empty(); ++turn) {
    ASSERT_EQ(WaitForSingleObject(RequestEvent(listener), 5000), WAIT_OBJECT_0);
    const int connection = AcceptRequestClient(listener);
    if (connection < 0) {
      continue;
    }
    RequestRead read = RequestRead::Waiting;
    while ((read = ReadRequest(connection, line)) == RequestRead::Waiting) {
      ASSERT_EQ(WaitForSingleObject(RequestEvent(connection), 5000), WAIT_OBJECT_0);
    }
    if (read == RequestRead::Closed) {
      CloseRequestHandle(connection);
      continue;
    }
    AnswerRequest(connection, "ok\n");
  }
  client.join();
  EXPECT_EQ(line, "hide\n");
  EXPECT_EQ(call.state, BoardCall::State::Answered) << call.text;
  CloseRequestHandle(listener);
}

TEST(RequestPipeTest, OnlyThisUserMayOpenThePipe) {
  const std::string path = RequestSocketPath(kOwnName);
  const int listener = ListenForRequests(path);
  ASSERT_GE(listener, 0);
  const std::wstring name(path.begin(), path.end());
  const HANDLE client = CreateFileW(name.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(client, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr) << "a null DACL lets everyone in";
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
  const std::string shown(text);
  LocalFree(text);
  // One entry, and it is this user's: no Everyone (WD), no anonymous (AN).
  EXPECT_EQ(dacl->AceCount, 1) << shown;
  EXPECT_NE(shown.find(OwnSidText()), std::string::npos) << shown;
  EXPECT_EQ(shown.find(";WD)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(";AN)"), std::string::npos) << shown;
  LocalFree(descriptor);
  CloseHandle(client);
  CloseRequestHandle(listener);
}

}  // namespace
}  // namespace tavrik
