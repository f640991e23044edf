#include "app/request_socket.h"

namespace tavrik {

// The board takes no requests from other processes on Windows yet: it
// listens nowhere, and the command line (`Tavrik.exe play 3`) says so. Its
// hotkeys, tray and window do not need this.

namespace {
constexpr const char* kNoRequests = "the board takes no requests from the command line on Windows";
}  // namespace

std::string RequestSocketPath(std::string_view /*ownName*/) {
  return {};
}

int ListenForRequests(const std::string& /*path*/) {
  return -1;
}

int AcceptRequestClient(int /*listener*/) {
  return -1;
}

bool PeerIsThisUser(int /*connection*/) {
  return false;
}

RequestRead ReadRequest(int /*connection*/, std::string& /*buffer*/) {
  return RequestRead::Closed;
}

void AnswerRequest(int /*connection*/, std::string_view /*reply*/) {}

void CloseRequestHandle(int /*handle*/) {}

BoardCall CallBoard(const std::string& /*path*/, std::string_view /*line*/,
                    std::chrono::milliseconds /*timeout*/) {
  return {BoardCall::State::Failed, kNoRequests};
}

}  // namespace tavrik
